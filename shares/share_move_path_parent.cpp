/*
 * Writes the parent of a path into the caller's buffer, going through a std::string; an allocation
 * that fails becomes an error code, so no bad_alloc reaches a C caller.
 */
#include "zelk_share.h"

#include <new>
#include <string>

#include "core/internal/log.h"
#include "shares/internal/share_move_areas.h"

extern "C" int ShareMovePathParent(const char *szPath, char *szOut, int cbOut)
{
    if (szPath == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    try {
        std::string piece;
        if (!zelk::share::move::ParentOf(szPath, piece))
            return -1;
        return zelk::share::move::CopyOut(piece, szOut, cbOut);
    } catch (const std::bad_alloc &) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
}
