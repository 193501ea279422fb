/*
 * Finds the first record of a list that SpaceFilterMatch accepts: 1 when found, 0 when none, -1
 * without a filter.
 */
#include "zelk_space.h"

#include "core/internal/log.h"

extern "C" int ZELKSpaceInfoSearch(SPACE_INFO *pHead, const SPACE_FILTER *pFilter,
                                   SPACE_INFO **ppFound)
{
    if (ppFound != nullptr)
        *ppFound = nullptr;
    if (pFilter == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    for (SPACE_INFO *space = pHead; space != nullptr; space = space->next) {
        if (SpaceFilterMatch(pFilter, space) == 1) {
            // The record stays linked in the list, which still owns it.
            if (ppFound != nullptr)
                *ppFound = space;
            return 1;
        }
    }
    return 0;
}
