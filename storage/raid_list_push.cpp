/*
 * Adds a record to an array list, which owns it after success; on -1 it still belongs to the
 * caller.
 */
#include "zelk_raid.h"

#include <cstdlib>

#include "core/internal/log.h"

extern "C" int ZELKRaidListPush(RAID_INFO_LIST **ppList, RAID_INFO *pRaid)
{
    if (ppList == nullptr || pRaid == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    auto *node = static_cast<RAID_INFO_LIST *>(std::calloc(1, sizeof(RAID_INFO_LIST)));
    if (node == nullptr) {
        YLOG_DEBUG("Failed to allocate, errno=%m");
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    node->pRaid = pRaid;
    // The first record stays in front; later ones go right behind it.
    if (*ppList == nullptr) {
        *ppList = node;
    } else {
        // Pushing A, B, C leaves the list as A, C, B.
        node->next = (*ppList)->next;
        (*ppList)->next = node;
    }
    return 0;
}
