/*
 * Frees a rule list and its header, accepting null; each link is read before its node is freed.
 */
#include <cstdlib>

#include "zelk_nfs.h"

void ZELKNFSRuleFree(PZELKNFSRULES pRules)
{
    if (pRules == nullptr)
        return;
    PZELKNFSRULE rule = pRules->pRule;
    while (rule != nullptr) {
        PZELKNFSRULE next = rule->pNext;
        std::free(rule);
        rule = next;
    }
    std::free(pRules);
}
