/*
 * Forces the stream file's written data to disk with fsync, refusing a null or unopened stream.
 */
#include "zelk_ea.h"

#include <unistd.h>

#include "core/internal/log.h"

extern "C" int EASFlush(PZELKEASTREAM pStream)
{
    if (!pStream || pStream->fd < 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (fsync(pStream->fd) != 0) {
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
        return -1;
    }
    return 0;
}
