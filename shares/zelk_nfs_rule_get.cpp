/*
 * Collects the rules that an exports file holds for one exact path into a newly allocated list. It
 * returns 1 with the list handed to the caller, who releases it with ZELKNFSRuleFree, 0 when no
 * entry matches, and -1 on failure. *ppRules is written only when 1 is returned.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/internal/log.h"
#include "shares/internal/nfs_exports.h"
#include "zelk_nfs.h"

namespace {

// Frees a half-built list with its nodes on each early return, which a plain free of the header
// would not.
struct RulesFree {
    void operator()(PZELKNFSRULES p) const { ZELKNFSRuleFree(p); }
};

}  // namespace

int ZELKNFSRuleGet(const char *szFile, const char *szTargetPath, PZELKNFSRULES *ppRules)
{
    if (szFile == nullptr || szFile[0] == '\0' || ppRules == nullptr ||
        !zelk::nfs::ValidRulePath(szTargetPath)) {
        YLOG_ERR("Bad paramters: szTargetPath=%s", szTargetPath != nullptr ? szTargetPath : "");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::unique_ptr<ZELKNFSRULES, RulesFree> rules(
        static_cast<PZELKNFSRULES>(std::calloc(1, sizeof(ZELKNFSRULES))));
    if (!rules) {
        YLOG_ERR("Failed to allocate memory for: errno=%s", std::strerror(errno));
        return -1;
    }
    std::memcpy(rules->szPath, szTargetPath, std::strlen(szTargetPath) + 1);
    bool outOfMemory = false;
    const bool read = zelk::nfs::ReadEntries(szFile, [&](const exportent &ent) {
        // The callback has no return value to end the reading with, so after a failed allocation
        // it skips the remaining entries and the flag is checked afterwards.
        if (outOfMemory || std::strcmp(ent.e_path, szTargetPath) != 0)
            return;
        auto *rule = static_cast<PZELKNFSRULE>(std::calloc(1, sizeof(ZELKNFSRULE)));
        if (rule == nullptr) {
            outOfMemory = true;
            return;
        }
        // An entry without a host leaves szClient empty from calloc; a longer host name is cut to
        // fit.
        if (ent.e_hostname != nullptr)
            std::snprintf(rule->szClient, sizeof rule->szClient, "%s", ent.e_hostname);
        zelk::nfs::EntryToRule(ent, *rule);
        // At the front: the rules come out last in the file first.
        rule->pNext = rules->pRule;
        rules->pRule = rule;
    });
    if (!read)
        return -1;
    if (outOfMemory) {
        YLOG_ERR("Failed to allocate memory for: errno=%s", std::strerror(ENOMEM));
        return -1;
    }
    if (rules->pRule == nullptr)
        return 0;
    *ppRules = rules.release();
    return 1;
}
