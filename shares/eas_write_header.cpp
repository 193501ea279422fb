#include "zelk_ea.h"

#include <cstring>
#include <unistd.h>

#include "core/internal/fd_io.h"
#include "core/internal/log.h"
#include "shares/internal/ea_side.h"
#include "shares/internal/ea_stream.h"

extern "C" int EASWriteHeader(PZELKEASTREAM pStream)
{
    if (!pStream || pStream->fd < 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ZELKEASHEADER &h = pStream->header;
    h.totalSize = h.dataStart + h.dataLength;
    h.desc[0].length = h.totalSize - h.desc[0].offset;
    h.desc[1].offset = h.totalSize;
    h.desc[1].length = 0;

    const int fd = pStream->fd;
    unsigned char image[ZELK_EAS_HEADER_SIZE];
    zelk::ea::PackStreamHeader(h, image);
    if (lseek(fd, 0, SEEK_SET) != 0 || !ylib::WriteFull(fd, image, sizeof image)) {
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    // The table goes out in chunks of up to 1024 bytes; each entry starts at
    // the next multiple of 4 of the zeroed chunk, so the padding is zero.
    unsigned char chunk[1024];
    std::size_t used = 0;
    std::memset(chunk, 0, sizeof chunk);
    for (int i = 0; i < h.numAttrs; ++i) {
        const ZELKEASENTRY &e = pStream->entries[i];
        const std::size_t size = zelk::ea::StreamEntrySize(e.nameLength);
        if (used + size > sizeof chunk) {
            if (!ylib::WriteFull(fd, chunk, used)) {
                YLIB_SET_ERR(YLIB_ERR_WRITE);
                return -1;
            }
            std::memset(chunk, 0, sizeof chunk);
            used = 0;
        }
        unsigned char *p = chunk + used;
        zelk::ea::PutBe32(p, e.offset);
        zelk::ea::PutBe32(p + 4, e.length);
        zelk::ea::PutBe16(p + 8, e.flags);
        p[10] = e.nameLength;
        if (e.name)
            std::memcpy(p + 11, e.name, e.nameLength); // the NUL included
        used += size;
    }
    if (used > 0 && !ylib::WriteFull(fd, chunk, used)) {
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    return 0;
}
