#include "zelk_lvm.h"

extern "C" LVM_LV_INFO *LvmLVInfoListDup(const LVM_LV_INFO *pChain)
{
    LVM_LV_INFO *copy = nullptr;
    for (const LVM_LV_INFO *lv = pChain; lv != nullptr; lv = lv->next) {
        LVM_LV_INFO *node = LvmLVInfoAlloc();
        if (node == nullptr) {
            LvmLVInfoListFree(copy);
            return nullptr;
        }
        *node = *lv;
        LvmLVInfoListAppend(&copy, node);
    }
    return copy;
}
