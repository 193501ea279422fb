/*
 * Unlinks one space, found by its address, from a singly linked list. NULL also means it was not
 * in the list.
 */
#include "zelk_space.h"

#include "core/internal/log.h"

extern "C" SPACE_INFO *ZELKSpaceSplitFromList(SPACE_INFO **ppHead, SPACE_INFO *pSpace)
{
    if (ppHead == nullptr || pSpace == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    // Walking the links rather than the nodes lets the head be removed like any other.
    for (SPACE_INFO **link = ppHead; *link != nullptr; link = &(*link)->next) {
        if (*link == pSpace) {
            *link = pSpace->next;
            pSpace->next = nullptr;
            return pSpace;
        }
    }
    return nullptr;
}
