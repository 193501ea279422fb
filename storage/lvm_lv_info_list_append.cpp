/*
 * Adds one node at the end of a chain, walking it from the head.
 */
#include "zelk_lvm.h"

extern "C" void LvmLVInfoListAppend(LVM_LV_INFO **ppChain, LVM_LV_INFO *pNode)
{
    if (ppChain == nullptr || pNode == nullptr)
        return;
    // Any followers the node had are cut off, so only a single node is added.
    pNode->next = nullptr;
    LVM_LV_INFO **tail = ppChain;
    // Walking the links themselves lets an empty chain need no special case.
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = pNode;
}
