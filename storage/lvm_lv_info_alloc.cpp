/*
 * Returns a zeroed volume node, or null when memory runs out.
 */
#include "zelk_lvm.h"

#include <cstdlib>

extern "C" LVM_LV_INFO *LvmLVInfoAlloc(void)
{
    return static_cast<LVM_LV_INFO *>(std::calloc(1, sizeof(LVM_LV_INFO)));
}
