/*
 * Loads the header and attribute table of a stream file into its handle; the attribute values stay
 * on disk. EASRead unpacks the header, walks the entries in file order while checking each against
 * the file size, and lets StreamLayoutSound judge the result. A local owner holds the new table
 * until the end, so an early return releases it.
 */
#include "zelk_ea.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/fd_io.h"
#include "core/internal/log.h"
#include "shares/internal/ea_side.h"
#include "shares/internal/ea_stream.h"

namespace {

// Carries the slot count because StreamReleaseTable needs it along with the table.
struct TableReleaser {
    int allocated;
    void operator()(ZELKEASENTRY *entries) const
    {
        zelk::ea::StreamReleaseTable(entries, allocated);
    }
};

} // namespace

// The handle takes the new header and table only once the whole file was
// read and found sound; a damaged file leaves it, and the file, as they were.
extern "C" int EASRead(PZELKEASTREAM pStream)
{
    if (!pStream || pStream->fd < 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const int fd = pStream->fd;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }
    // A table that runs past the end of the file is damage, not a read that
    // came up short.
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    unsigned char image[ZELK_EAS_HEADER_SIZE];
    if (lseek(fd, 0, SEEK_SET) != 0 || ylib::ReadFull(fd, image, sizeof image) != sizeof image) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }
    ZELKEASHEADER header;
    zelk::ea::UnpackStreamHeader(image, header);

    // An empty stream still gets five slots, as in EASAllocEntry; a calloc of 0 slots might also
    // return null and pass for lack of memory.
    const int slots = header.numAttrs == 0 ? 5 : header.numAttrs;
    std::unique_ptr<ZELKEASENTRY, TableReleaser> table(
        static_cast<ZELKEASENTRY *>(std::calloc(slots, sizeof(ZELKEASENTRY))),
        TableReleaser{slots});
    if (!table) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    uint64_t at = ZELK_EAS_HEADER_SIZE;
    for (int i = 0; i < header.numAttrs; ++i) {
        ZELKEASENTRY &e = table.get()[i];
        unsigned char fixed[11];
        if (at + sizeof fixed > fileSize) {
            YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
            return -1;
        }
        if (ylib::ReadFull(fd, fixed, sizeof fixed) != sizeof fixed) {
            YLIB_SET_ERR(YLIB_ERR_READ);
            return -1;
        }
        e.offset = zelk::ea::GetBe32(fixed);
        e.length = zelk::ea::GetBe32(fixed + 4);
        e.flags = zelk::ea::GetBe16(fixed + 8);
        e.nameLength = fixed[10];
        // The fixed part gave the name length, so the full entry can now be checked before its
        // name is read.
        if (at + zelk::ea::StreamEntrySize(e.nameLength) > fileSize) {
            YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
            return -1;
        }
        at += zelk::ea::StreamEntrySize(e.nameLength);
        // The length is one byte, so at most 255, and the extra zero byte ends the string.
        e.name = static_cast<char *>(std::calloc(e.nameLength + 1u, 1));
        if (!e.name) {
            YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
            return -1;
        }
        if (ylib::ReadFull(fd, e.name, e.nameLength) != e.nameLength) {
            YLIB_SET_ERR(YLIB_ERR_READ);
            return -1;
        }
        // Skips what follows the name so that the next read starts at the new "at": an entry size
        // of 20 with a 5-byte name would leave 20 - 11 - 5 = 4.
        const off_t skip = static_cast<off_t>(zelk::ea::StreamEntrySize(e.nameLength)) - 11 -
                           e.nameLength;
        if (skip > 0 && lseek(fd, skip, SEEK_CUR) < 0) {
            YLIB_SET_ERR(YLIB_ERR_READ);
            return -1;
        }
    }
    if (!zelk::ea::StreamLayoutSound(header, table.get(), fileSize)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
        return -1;
    }
    // Nothing can fail from here on. The old table goes first, while allocated still holds its own
    // count.
    zelk::ea::StreamReleaseTable(pStream->entries, pStream->allocated);
    pStream->header = header;
    pStream->entries = table.release();
    pStream->allocated = slots;
    return 0;
}
