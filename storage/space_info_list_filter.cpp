#include "zelk_space.h"

#include "core/internal/log.h"

extern "C" SPACE_INFO *SpaceInfoListFilter(const SPACE_FILTER *pFilter, SPACE_INFO *pHead)
{
    // Without a filter nothing is known to be unwanted: the list is kept
    // rather than freed whole.
    if (pFilter == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return pHead;
    }
    SPACE_INFO **link = &pHead;
    while (*link != nullptr) {
        SPACE_INFO *space = *link;
        if (SpaceFilterMatch(pFilter, space) == 1) {
            link = &space->next;
            continue;
        }
        *link = space->next;
        space->next = nullptr;
        ZELKSpaceInfoListFree(space);
    }
    return pHead;
}
