/*
 * Writes the path of a share's index queue, built by the same helper as the database path but with
 * the queue's file name.
 */
#include "core/internal/log.h"
#include "shares/internal/findex_paths.h"
#include "zelk_index.h"

extern "C" int ZELKShareFIndexQueuePathGet(const char *szName, char *szOutQuenePath, int cbOutLen)
{
    YLIB_CHECK_ARG(((void *)0) != szName, -1);
    YLIB_CHECK_ARG(((void *)0) != szOutQuenePath, -1);
    YLIB_CHECK_ARG(cbOutLen > 0, -1);
    return zelk::findex::ShareSideFilePath(szName, ZELK_FINDEX_QUEUE_NAME, szOutQuenePath, cbOutLen);
}
