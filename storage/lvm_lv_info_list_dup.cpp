#include "zelk_lvm.h"

extern "C" LVM_LV_INFO *LvmLVInfoListDup(const LVM_LV_INFO *pChain)
{
    LVM_LV_INFO *copy = nullptr;
    // The end is kept: a walk from the head per volume would make a pool
    // of many volumes quadratic.
    LVM_LV_INFO **end = &copy;
    for (const LVM_LV_INFO *lv = pChain; lv != nullptr; lv = lv->next) {
        LVM_LV_INFO *node = LvmLVInfoAlloc();
        if (node == nullptr) {
            LvmLVInfoListFree(copy);
            return nullptr;
        }
        *node = *lv;
        node->next = nullptr;
        *end = node;
        end = &node->next;
    }
    return copy;
}
