/*
 * Links a PV record in at the head, so the chain runs in reverse order of pushing.
 */
#include "zelk_lvm.h"

#include <cstdlib>

#include "core/internal/log.h"

extern "C" int LvmPVSbListPush(LVM_PV_SB_LIST **ppList, LVM_PV_SB *pPV)
{
    if (ppList == nullptr || pPV == nullptr) {
        YLOG_ERR("Bad parameters");
        return -1;
    }
    auto *node = static_cast<LVM_PV_SB_LIST *>(std::calloc(1, sizeof(LVM_PV_SB_LIST)));
    if (node == nullptr) {
        YLOG_ERR("Failed to calloc, errno=%m");
        return -1;
    }
    // The pointer itself is stored, and LvmPVSbListFree later frees it.
    node->pPV = pPV;
    node->next = *ppList;
    *ppList = node;
    return 0;
}
