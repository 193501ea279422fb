#include "zelk_ea.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/internal/fd_io.h"
#include "core/internal/log.h"
#include "shares/internal/ea_stream.h"

namespace {

// The header and the used slots as they were before a write: put back when
// the write fails (the file then goes back too). Names are shared with the
// handle; a name the write added is released on the way back.
class StreamSnapshot {
public:
    explicit StreamSnapshot(const ZELKEASTREAM &stream)
        : header_(stream.header),
          slots_(stream.entries, stream.entries + stream.header.numAttrs)
    {
    }
    void Restore(ZELKEASTREAM &stream, char *addedName) const
    {
        std::free(addedName);
        const int used = stream.header.numAttrs;
        stream.header = header_;
        for (int i = 0; i < used && i < stream.allocated; ++i)
            stream.entries[i] = ZELKEASENTRY{};
        std::copy(slots_.begin(), slots_.end(), stream.entries);
    }

private:
    ZELKEASHEADER header_;
    std::vector<ZELKEASENTRY> slots_;
};

off_t FileSize(int fd)
{
    struct stat st {};
    return fstat(fd, &st) == 0 ? st.st_size : -1;
}

// The file made to hold exactly these bytes from its start.
bool PutFile(int fd, const void *bytes, std::size_t cb)
{
    return lseek(fd, 0, SEEK_SET) == 0 && ylib::WriteFull(fd, bytes, cb) &&
           (FileSize(fd) == static_cast<off_t>(cb) || ftruncate(fd, static_cast<off_t>(cb)) == 0);
}

bool ReadDataArea(int fd, const ZELKEASHEADER &h, unsigned char *out)
{
    return ylib::ReadFullAt(fd, out, h.dataLength, static_cast<off_t>(h.dataStart)) ==
           static_cast<ssize_t>(h.dataLength);
}

} // namespace

extern "C" int ZELKEASWrite(PZELKEASTREAM pStream, const char *szName, const void *pValue,
                            size_t cbValue, uint32_t position, int flags)
{
    if (!pStream || !szName || pStream->fd < 0 || (!pValue && cbValue != 0) ||
        cbValue > INT_MAX) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The name's length with its NUL is one byte on disk.
    const std::size_t nameBytes = std::strlen(szName);
    if (nameBytes > ZELK_EAS_NAME_MAX) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (pStream->lockMode != ZELK_EAS_LOCK_WRITE) {
        YLIB_SET_ERR(YLIB_ERR_PERMISSION);
        return -1;
    }
    ZELKEASHEADER &h = pStream->header;
    const uint64_t valueEnd = uint64_t{position} + cbValue;

    const int found = EASSearch(pStream, szName);
    if (found < 0 && YLIBCErrorGetCode() != YLIB_ERR_NOT_FOUND)
        return -1;

    const StreamSnapshot before(*pStream);
    char *addedName = nullptr;
    std::vector<unsigned char> data;
    auto fail = [&](int code) {
        YLIB_SET_ERR(code);
        before.Restore(*pStream, addedName);
        return -1;
    };
    if (found < 0) {
        if (flags & ZELK_EAS_MUST_EXIST) {
            errno = ENOENT;
            return -1;
        }
        const uint32_t size = zelk::ea::StreamEntrySize(static_cast<uint32_t>(nameBytes + 1));
        if (h.numAttrs == UINT16_MAX ||
            uint64_t{h.dataStart} + h.dataLength + size + valueEnd > UINT32_MAX) {
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return -1;
        }
        if (h.numAttrs >= pStream->allocated && EASAllocEntry(pStream, 0) != 0)
            return -1;
        addedName = static_cast<char *>(std::calloc(nameBytes + 2, 1));
        try {
            // Under 4 GiB: the sum was checked against UINT32_MAX above.
            data.resize(static_cast<std::size_t>(h.dataLength + valueEnd + 1));
        } catch (const std::bad_alloc &) {
            return fail(YLIB_ERR_NO_MEMORY);
        }
        if (!addedName)
            return fail(YLIB_ERR_NO_MEMORY);
        if (!ReadDataArea(pStream->fd, h, data.data()))
            return fail(YLIB_ERR_READ);
        std::memcpy(addedName, szName, nameBytes);
        for (int i = 0; i < h.numAttrs; ++i)
            pStream->entries[i].offset += size;
        ZELKEASENTRY &e = pStream->entries[h.numAttrs];
        e.length = static_cast<uint32_t>(valueEnd);
        e.flags = 0;
        e.nameLength = static_cast<uint8_t>(nameBytes + 1);
        e.name = addedName;
        e.offset = h.numAttrs == 0 ? ZELK_EAS_HEADER_SIZE + size : h.dataStart + h.dataLength + size;
        // p zero bytes (already zero), then the value, after the old values.
        if (cbValue > 0)
            std::memcpy(data.data() + h.dataLength + position, pValue, cbValue);
        h.numAttrs = static_cast<uint16_t>(h.numAttrs + 1);
        h.dataStart += size;
        h.dataLength += static_cast<uint32_t>(valueEnd);
    } else {
        if (!(flags & ZELK_EAS_REPLACE)) {
            errno = EEXIST;
            return cbValue == 0 ? 0 : -1;
        }
        const uint64_t grow =
            valueEnd > pStream->entries[found].length ? valueEnd - pStream->entries[found].length : 0;
        if (uint64_t{h.dataStart} + h.dataLength + grow > UINT32_MAX) {
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return -1;
        }
        try {
            data.resize(static_cast<std::size_t>(h.dataLength + grow + 1));
        } catch (const std::bad_alloc &) {
            return fail(YLIB_ERR_NO_MEMORY);
        }
        if (EASUpdateEntry(pStream, found, data.data(), data.size(), 0) != 0) {
            before.Restore(*pStream, nullptr);
            return -1;
        }
        ZELKEASENTRY &last = pStream->entries[h.numAttrs - 1];
        if (grow > 0) {
            // The added bytes are zero; a shorter write keeps the old tail.
            last.length = static_cast<uint32_t>(valueEnd);
            h.dataLength += static_cast<uint32_t>(grow);
        }
        if (cbValue > 0)
            std::memcpy(data.data() + (last.offset - h.dataStart) + position, pValue, cbValue);
    }

    // The whole new file goes out in one piece over the old one, which is
    // kept: should a write, the cut to size or the sync fail, the old bytes
    // go back and the file is as it was (the caller's descriptor and its
    // lock stay on the same file, so it cannot be replaced by a rename).
    std::string old;
    std::vector<unsigned char> image;
    try {
        old.reserve(static_cast<std::size_t>(std::max<off_t>(FileSize(pStream->fd), 0)));
        if (lseek(pStream->fd, 0, SEEK_SET) != 0 || !ylib::ReadAll(pStream->fd, old))
            return fail(YLIB_ERR_READ);
        zelk::ea::SettleStreamHeader(h);
        const std::vector<unsigned char> table = zelk::ea::PackStreamTable(h, pStream->entries);
        image.resize(ZELK_EAS_HEADER_SIZE);
        zelk::ea::PackStreamHeader(h, image.data());
        image.insert(image.end(), table.begin(), table.end());
        image.insert(image.end(), data.begin(), data.begin() + h.dataLength);
    } catch (const std::bad_alloc &) {
        return fail(YLIB_ERR_NO_MEMORY);
    }
    if (!PutFile(pStream->fd, image.data(), image.size()) || EASFlush(pStream) != 0) {
        if (!PutFile(pStream->fd, old.data(), old.size()) || fsync(pStream->fd) != 0)
            YLOG_ERR("Failed to put back the stream file after a failed write, errno=%m");
        return fail(YLIB_ERR_WRITE);
    }
    return static_cast<int>(cbValue);
}
