/*
 * Appends a record at the end of a list, walking it from the head to keep the order of the pushes.
 * The list owns the record only after a return of 0.
 */
#include "zelk_space.h"

#include "core/internal/log.h"

extern "C" int SpaceMetaPush(SPACE_META **ppHead, SPACE_META *pMeta)
{
    if (ppHead == nullptr || pMeta == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    SPACE_META **tail = ppHead;
    while (*tail != nullptr) {
        // Pushed twice, the record would link to itself.
        if (*tail == pMeta) {
            YLOG_ERR("Bad parameters");
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return -1;
        }
        tail = &(*tail)->next;
    }
    pMeta->next = nullptr;
    *tail = pMeta;
    return 0;
}
