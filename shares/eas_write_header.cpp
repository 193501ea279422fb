/*
 * Writes the header of an open stream, and then its entry table, to the start of the file behind
 * its descriptor. The header is settled before anything is packed, so the header image and the
 * table go out from the same field values.
 */
#include "zelk_ea.h"

#include <cstring>
#include <new>
#include <vector>
#include <unistd.h>

#include "core/internal/fd_io.h"
#include "core/internal/log.h"
#include "shares/internal/ea_stream.h"

extern "C" int EASWriteHeader(PZELKEASTREAM pStream)
{
    if (!pStream || pStream->fd < 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ZELKEASHEADER &h = pStream->header;
    zelk::ea::SettleStreamHeader(h);

    const int fd = pStream->fd;
    unsigned char image[ZELK_EAS_HEADER_SIZE];
    zelk::ea::PackStreamHeader(h, image);
    if (lseek(fd, 0, SEEK_SET) != 0 || !ylib::WriteFull(fd, image, sizeof image)) {
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    // The table goes out in chunks of up to 1024 bytes, whole entries each.
    std::vector<unsigned char> table;
    try {
        table = zelk::ea::PackStreamTable(h, pStream->entries);
    } catch (const std::bad_alloc &) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    std::size_t from = 0, used = 0;
    // One pass more than there are entries: the last, with size 0, only flushes what is left.
    // Entries of 600, 300 and 200 bytes go out as 900 and then 200, since 900 + 200 is above 1024.
    for (int i = 0; i <= h.numAttrs; ++i) {
        const std::size_t size =
            i < h.numAttrs ? zelk::ea::StreamEntrySize(pStream->entries[i].nameLength) : 0;
        if (i == h.numAttrs || used + size > 1024) {
            if (used > 0 && !ylib::WriteFull(fd, table.data() + from, used)) {
                YLIB_SET_ERR(YLIB_ERR_WRITE);
                return -1;
            }
            from += used;
            used = 0;
        }
        used += size;
    }
    return 0;
}
