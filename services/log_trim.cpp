#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "core/internal/atomic_file.h"
#include "core/internal/log.h"
#include "services/internal/log_ring.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "zelk_log.h"

namespace {

using namespace ylib::eventlog;

// The ring read through a window of it, one block at a time.
class RingImage {
public:
    explicit RingImage(int fd) : window_(fd) {}

    // The length of a record that lies whole inside the file at off, else 0
    // (a wrap marker, the end of the file or a damaged length).
    std::size_t RecordAt(int64_t off)
    {
        const unsigned char *p = window_.At(off, 2);
        if (p == nullptr)
            return 0;
        const std::size_t len = Load16(p);
        if (len < 2 || window_.At(off, len) == nullptr)
            return 0;
        return len;
    }
    uint32_t Field(int64_t off)
    {
        const unsigned char *p = window_.At(off, 4);
        return p != nullptr ? Load32(p) : 0;
    }
    // The bytes of the record RecordAt last found whole at off.
    const char *At(int64_t off, std::size_t len)
    {
        return reinterpret_cast<const char *>(window_.At(off, len));
    }
    bool Failed() const { return window_.Failed(); }

private:
    RingWindow window_;
};

// Appends the records from off up to the first that is not whole, or up to
// end when end is given; the offset behind the last one copied.
int64_t CopyRecords(RingImage &ring, int64_t off, int64_t end, std::string &out)
{
    for (;;) {
        if (end >= 0 && off >= end)
            return off;
        const std::size_t len = ring.RecordAt(off);
        if (len == 0 || (end >= 0 && off + static_cast<int64_t>(len) > end))
            return off;
        out.append(ring.At(off, len), len);
        off += static_cast<int64_t>(len);
    }
}

bool WriteTrimmed(const char *path, const std::string &records)
{
    char tmp[4096];
    if (YLIBCFileTmpName(path, tmp, sizeof tmp) != 0)
        return false;
    ylib::AtomicFile out;
    for (int retry = 0; out.CreateAt(path, tmp) != 0; ++retry) {
        if (retry == kRetries)
            return false;
        sleep(1);
    }
    unsigned char header[ZELK_LOG_HEADER_SIZE] = {};
    std::memcpy(header, ZELK_LOG_MAGIC, 4);
    const uint32_t start = ZELK_LOG_HEADER_SIZE;
    const uint32_t end = static_cast<uint32_t>(ZELK_LOG_HEADER_SIZE + records.size());
    std::memcpy(header + ZELK_LOG_START_OFFSET, &start, 4);
    std::memcpy(header + ZELK_LOG_END_OFFSET, &end, 4);
    if (!ylib::WriteAll(out.Stream(),
                        std::string_view(reinterpret_cast<const char *>(header), sizeof header)) ||
        !ylib::WriteAll(out.Stream(), records)) {
        syslog(LOG_ERR, "sdk/zelklog1 : line %d", 171);
        return false;
    }
    const ylib::Ownership kept = ylib::KeptOwnership(path, 0600);
    if (const int rc = out.Commit(kept.uid, kept.gid, 0600); rc != 0) {
        // A write the stream still held fails only at its flush.
        if (rc == YLIB_ERR_RENAME)
            syslog(LOG_ERR, "log file %s cannot be replaced: %m", path);
        else
            syslog(LOG_ERR, "sdk/zelklog1 : line %d", 171);
        return false;
    }
    return true;
}

}  // namespace

extern "C" int ZELKLogTrim(int64_t excess, const char *szLogPath)
{
    if (szLogPath == nullptr)
        return -1;
    struct stat st {};
    if (stat(szLogPath, &st) != 0)
        return -1;
    // The lock is held from the reading to the rename, so no writer adds a
    // record that the new file would lack.
    ylib::UniqueFd src;
    if (OpenLocked(szLogPath, O_RDONLY | O_NONBLOCK, 0, false, src) != LockedOpen::Ok) {
        syslog(LOG_ERR, "log file %s lock failed while trimming", szLogPath);
        return -1;
    }
    RingImage ring(src.Get());
    int64_t s = ring.Field(ZELK_LOG_START_OFFSET);
    int64_t e = ring.Field(ZELK_LOG_END_OFFSET);
    if (s < ZELK_LOG_HEADER_SIZE || e < ZELK_LOG_HEADER_SIZE)
        s = e = ZELK_LOG_HEADER_SIZE;

    // Dropping, oldest first.
    bool wrapped = s > e;
    int64_t dropped = 0;
    while (dropped < excess) {
        if (!wrapped && s >= e)
            break;
        const std::size_t len = ring.RecordAt(s);
        if (len != 0) {
            s += static_cast<int64_t>(len);
            dropped += static_cast<int64_t>(len);
        } else if (wrapped) {
            // The marker: the rest of the ring starts at 16.
            wrapped = false;
            s = ZELK_LOG_HEADER_SIZE;
        } else {
            break;
        }
    }

    // Copying what is left, in ring order.
    std::string records;
    if (wrapped) {
        CopyRecords(ring, s, -1, records);
        CopyRecords(ring, ZELK_LOG_HEADER_SIZE, e, records);
    } else if (s < e) {
        CopyRecords(ring, s, e, records);
    }
    // A failed read is no end of the ring: the records behind it stay.
    if (ring.Failed())
        return -1;
    if (!WriteTrimmed(szLogPath, records))
        return -1;
    flock(src.Get(), LOCK_UN);
    return 0;
}
