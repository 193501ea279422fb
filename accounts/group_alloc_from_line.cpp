/*
 * Parses one group line into a new record that the caller must free; a failed parse frees any
 * partial record and gives nullptr.
 */
#include "core/internal/log.h"
#include "zelk_group.h"

extern "C" PZELKGROUP ZELKGroupAllocFromLine(const char *szLine)
{
    if (szLine == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    PZELKGROUP g = nullptr;
    if (ZELKGroupDBUnpack(szLine, &g) != 0) {
        ZELKGroupFree(g);
        return nullptr;
    }
    return g;
}
