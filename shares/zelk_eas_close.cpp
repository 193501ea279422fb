/*
 * Releases a stream handle: the entry table, then any lock still held, then the handle itself. A
 * failed unlock gives -1, but the handle is freed all the same.
 */
#include "zelk_ea.h"

#include <cstdlib>

#include "core/internal/log.h"
#include "shares/internal/ea_stream.h"

extern "C" int ZELKEASClose(PZELKEASTREAM pStream)
{
    if (!pStream) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    zelk::ea::StreamReleaseTable(pStream->entries, pStream->allocated);
    pStream->entries = nullptr;
    pStream->allocated = 0;
    int result = 0;
    if (pStream->lockMode != ZELK_EAS_LOCK_NONE && EASLockSet(pStream, ZELK_EAS_LOCK_NONE) != 0)
        result = -1;
    std::free(pStream);
    return result;
}
