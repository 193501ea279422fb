#include "zelk_space.h"

#include "core/internal/log.h"

extern "C" int ZELKSpaceInfoPush(SPACE_INFO **ppHead, SPACE_INFO *pSpace)
{
    if (ppHead == nullptr || pSpace == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    SPACE_INFO **end = ppHead;
    for (; *end != nullptr; end = &(*end)->next) {
        // Appending a record the list already holds would close it into a
        // ring that every later walk follows for ever.
        if (*end == pSpace) {
            YLOG_ERR("Bad parameters: space '%s' is already in the list", pSpace->szPath);
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return -1;
        }
    }
    pSpace->next = nullptr;
    *end = pSpace;
    return 0;
}
