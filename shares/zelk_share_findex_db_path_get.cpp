/*
 * Writes the path of a share's index database into the caller's buffer; null arguments or a length
 * below 1 give -1.
 */
#include "core/internal/log.h"
#include "shares/internal/findex_paths.h"
#include "zelk_index.h"

extern "C" int ZELKShareFIndexDBPathGet(const char *szName, char *szOutDBPath, int cbOutLen)
{
    YLIB_CHECK_ARG(((void *)0) != szName, -1);
    YLIB_CHECK_ARG(((void *)0) != szOutDBPath, -1);
    YLIB_CHECK_ARG(cbOutLen > 0, -1);
    return zelk::findex::ShareSideFilePath(szName, ZELK_FINDEX_DB_NAME, szOutDBPath, cbOutLen);
}
