/*
 * Frees a whole volume chain; null is an empty chain.
 */
#include "zelk_lvm.h"

#include <cstdlib>

extern "C" void LvmLVInfoListFree(LVM_LV_INFO *pChain)
{
    while (pChain != nullptr) {
        // Read before the node is gone.
        LVM_LV_INFO *next = pChain->next;
        std::free(pChain);
        pChain = next;
    }
}
