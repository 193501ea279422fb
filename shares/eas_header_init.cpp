/*
 * Resets a stream's header in memory and adds five empty entry slots; the file is not touched.
 */
#include "zelk_ea.h"

#include <cstring>

#include "core/internal/log.h"

extern "C" int EASHeaderInit(PZELKEASTREAM pStream)
{
    if (!pStream) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ZELKEASHEADER &h = pStream->header;
    h = ZELKEASHEADER{};
    h.magic = ZELK_EAS_MAGIC;
    h.version = ZELK_EAS_VERSION;
    std::memcpy(h.filler, "Mac OS X        ", 16); // no NUL
    h.numEntries = 2;
    h.desc[0] = {9, 50, 32};
    // Begins where the block before it ends: 50 + 32 = 82.
    h.desc[1] = {2, 82, 0};
    h.attrTag = ZELK_EAS_ATTR_TAG;
    h.dataStart = ZELK_EAS_HEADER_SIZE;
    return EASAllocEntry(pStream, 0);
}
