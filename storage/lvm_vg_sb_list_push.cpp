/*
 * Links a group record in at the head of a chain, setting an error code on failure.
 */
#include "zelk_lvm.h"

#include <cstdlib>

#include "core/internal/log.h"

extern "C" int LvmVGSbListPush(LVM_VG_SB_LIST **ppList, LVM_VG_SB *pVG)
{
    if (ppList == nullptr || pVG == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    auto *node = static_cast<LVM_VG_SB_LIST *>(std::calloc(1, sizeof(LVM_VG_SB_LIST)));
    if (node == nullptr) {
        YLOG_ERR("Failed to calloc, errno=%m");
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    // From here the chain owns pVG; on -1 it stays with the caller.
    node->pVG = pVG;
    node->next = *ppList;
    *ppList = node;
    return 0;
}
