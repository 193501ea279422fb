#include "zelk_ea.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/internal/log.h"
#include "shares/internal/ea_stream.h"

namespace {

bool ReadEntryBytesAt(int fd, unsigned char *out, uint64_t count, uint64_t at)
{
    while (count > 0) {
        // At most what one read can return, so the count fits a 32-bit size.
        const auto want = static_cast<std::size_t>(std::min<uint64_t>(count, SSIZE_MAX));
        const ssize_t got = pread(fd, out, want, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        at += static_cast<uint64_t>(got);
        count -= static_cast<uint64_t>(got);
    }
    return true;
}

} // namespace

// All reads come first: the table is changed only once the buffer holds the
// new data area, so a failed read leaves the handle as it was.
extern "C" int EASUpdateEntry(PZELKEASTREAM pStream, int index, void *pBuf, size_t cbBuf,
                              int blRemove)
{
    if (!pStream || index < 0 || index >= pStream->header.numAttrs || pStream->fd < 0 ||
        !pBuf) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ZELKEASHEADER &h = pStream->header;
    ZELKEASENTRY *entries = pStream->entries;
    const int count = h.numAttrs;
    const uint64_t off = entries[index].offset, len = entries[index].length;
    const uint64_t dataStart = h.dataStart, dataEnd = dataStart + h.dataLength;
    if (off < dataStart || off + len > dataEnd) {
        YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
        return -1;
    }
    const uint64_t need = blRemove ? h.dataLength - len : h.dataLength;
    if (cbBuf < need) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    auto *out = static_cast<unsigned char *>(pBuf);
    const uint64_t before = off - dataStart, after = dataEnd - off - len;
    if (!ReadEntryBytesAt(pStream->fd, out, before, dataStart) ||
        !ReadEntryBytesAt(pStream->fd, out + before, after, off + len) ||
        (!blRemove && !ReadEntryBytesAt(pStream->fd, out + before + after, len, off))) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }

    const bool moved = index != count - 1;
    if (moved) {
        // The values after this one move down by its length.
        for (int i = index + 1; i < count; ++i)
            entries[i].offset -= static_cast<uint32_t>(len);
        std::rotate(entries + index, entries + index + 1, entries + count);
    }
    ZELKEASENTRY &last = entries[count - 1];
    if (!blRemove) {
        if (moved)
            last.offset = entries[count - 2].offset + entries[count - 2].length;
        return 0;
    }
    // The table shrinks by the removed entry in front of the values.
    const uint32_t size = zelk::ea::StreamEntrySize(last.nameLength);
    for (int i = 0; i < count; ++i)
        entries[i].offset -= size;
    h.dataLength -= static_cast<uint32_t>(len);
    h.numAttrs = static_cast<uint16_t>(count - 1);
    h.dataStart = entries[0].offset;
    std::free(last.name);
    last = ZELKEASENTRY{};
    return 0;
}
