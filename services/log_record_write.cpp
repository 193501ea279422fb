#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>

#include "core/internal/log.h"
#include "services/internal/log_ring.h"
#include "zelk_log.h"

namespace {

using namespace ylib::eventlog;

// One write into an open, locked ring. Offsets are kept as 64-bit numbers so
// that no room computation wraps: an end offset at or past a lowered limit
// simply leaves no room.
class RingWriter {
public:
    RingWriter(int fd, int64_t limit, const void *record, int64_t n)
        : fd_(fd), limit_(limit), record_(record), n_(n)
    {
    }

    bool Run()
    {
        if (ZELKLogHeaderCheck(fd_) != 0)
            return false;
        s_ = ZELKLogHeaderStartGet(fd_);
        e_ = ZELKLogHeaderEndGet(fd_);
        // Unreadable, or pointing into the header itself: start afresh.
        if (s_ < ZELK_LOG_HEADER_SIZE || e_ < ZELK_LOG_HEADER_SIZE) {
            s_ = e_ = ZELK_LOG_HEADER_SIZE;
            if (!SetStart(s_) || ZELKLogHeaderEndSet(fd_, ZELK_LOG_HEADER_SIZE) < 0)
                return false;
        }
        struct stat st {};
        size_ = fstat(fd_, &st) == 0 ? st.st_size : 0;
        if (!(e_ < s_ ? Wrapped() : Unwrapped()))
            return false;
        return ZELKLogHeaderEndSet(fd_, static_cast<uint32_t>(e_)) >= 0;
    }

private:
    int64_t RoomToLimit() const { return limit_ - e_ - ZELK_LOG_MARKER_SIZE; }

    bool SetStart(int64_t s) { return ZELKLogHeaderStartSet(fd_, static_cast<uint32_t>(s)) >= 0; }

    bool Put(int64_t at, const char *failure)
    {
        if (WriteAt(fd_, at, record_, static_cast<std::size_t>(n_)))
            return true;
        if (failure != nullptr)
            syslog(LOG_ERR, "%s", failure);
        return false;
    }

    // The wrap marker at E. Past both the limit and the end of the file the
    // end of the file already is the marker for every reader: writing one
    // there would only grow a file that is over its limit.
    bool Marker(const char *failure)
    {
        if (e_ + ZELK_LOG_MARKER_SIZE > std::max<int64_t>(limit_, size_))
            return true;
        static const unsigned char zero[ZELK_LOG_MARKER_SIZE] = {0, 0};
        if (WriteAt(fd_, e_, zero, sizeof zero))
            return true;
        syslog(LOG_ERR, "%s", failure);
        return false;
    }

    bool Unwrapped()
    {
        if (RoomToLimit() >= n_) {
            if (!Put(e_, "sdk/zelklog1 : line 335"))
                return false;
            e_ += n_;
            return true;
        }
        if (!Marker("sdk/zelklog1 : lline 349"))
            return false;
        // Drop the oldest records until strictly more than n bytes are free
        // from 16 on.
        const int64_t oldEnd = e_;
        int64_t freed = 0;
        bool emptied = false;
        while (freed <= n_) {
            if (s_ >= oldEnd) {
                // Every record is gone: the new one is the whole log.
                emptied = true;
                break;
            }
            const std::optional<uint16_t> len = LengthAt(fd_, s_);
            if (!len || *len == 0)
                return false;
            s_ += *len;
            freed += *len;
            if (!SetStart(s_))
                return false;
        }
        if (!Put(ZELK_LOG_HEADER_SIZE, "sdk/zelklog1 : line 371"))
            return false;
        e_ = ZELK_LOG_HEADER_SIZE + n_;
        if (emptied) {
            s_ = ZELK_LOG_HEADER_SIZE;
            return SetStart(s_);
        }
        return true;
    }

    bool Wrapped()
    {
        int64_t gap = s_ - e_;
        if (gap > n_) {
            if (!Put(e_, nullptr))
                return false;
            e_ += n_;
            return true;
        }
        bool wrappedOnce = false;
        for (;;) {
            const std::optional<uint16_t> len = LengthAt(fd_, s_);
            if (len && *len != 0) {
                s_ += *len;
                gap += *len;
            } else {
                if (wrappedOnce)
                    return false;
                wrappedOnce = true;
                s_ = ZELK_LOG_HEADER_SIZE;
                const std::optional<uint16_t> first = LengthAt(fd_, s_);
                if (!first || *first == 0) {
                    syslog(LOG_ERR, "sdk/zelklog1 : lline %d", 162);
                    return false;
                }
                if (RoomToLimit() >= n_) {
                    // The records from 16 now come first and the room up to
                    // the limit takes the record, as in an unwrapped ring.
                    if (!SetStart(s_))
                        return false;
                    if (!Put(e_, "sdk/zelklog1 : lline 432"))
                        return false;
                    e_ += n_;
                    return true;
                }
                if (!Marker("sdk/zelklog1 : lline 410"))
                    return false;
                e_ = ZELK_LOG_HEADER_SIZE;
                s_ = ZELK_LOG_HEADER_SIZE + *first;
                gap = *first;
            }
            if (!SetStart(s_))
                return false;
            if (gap > n_) {
                if (!Put(e_, "sdk/zelklog1 : lline 432"))
                    return false;
                e_ += n_;
                return true;
            }
        }
    }

    int fd_;
    int64_t limit_;
    const void *record_;
    int64_t n_;
    int64_t s_ = 0;
    int64_t e_ = 0;
    int64_t size_ = 0;
};

}  // namespace

extern "C" int ZELKLogRecordWrite(const char *szPath, int64_t limit, int level, uint32_t eventId,
                                  const char *szArg1, const char *szArg2, const char *szArg3,
                                  const char *szArg4)
{
    if (szPath == nullptr)
        return -1;
    // The ring keeps its header, the record and the wrap marker within the
    // limit (and offsets within 32 bits); a limit that cannot hold them
    // refuses the write.
    const int64_t room =
        std::min<int64_t>(limit, UINT32_MAX) - ZELK_LOG_HEADER_SIZE - ZELK_LOG_MARKER_SIZE;
    if (room < ZELK_LOG_RECORD_HEAD) {
        syslog(LOG_ERR, "logfile %s limit %lld cannot hold a record", szPath,
               static_cast<long long>(limit));
        return -1;
    }
    const char *const args[4] = {szArg1, szArg2, szArg3, szArg4};
    RecordPtr record;
    const std::size_t n = BuildRecord(record, static_cast<std::size_t>(room), level, eventId, args);
    if (n == 0) {
        syslog(LOG_ERR, "logfile %s: the record cannot be built within %lld bytes", szPath,
               static_cast<long long>(room));
        return -1;
    }
    ylib::UniqueFd fd;
    switch (OpenLocked(szPath, O_RDWR | O_CREAT, 0600, true, fd)) {
    case LockedOpen::Ok:
        break;
    case LockedOpen::OpenFailed:
        syslog(LOG_ERR, "logfile %s open error while writing!", szPath);
        return -1;
    case LockedOpen::LockFailed:
        // Another process still holds the file: nothing is written.
        syslog(LOG_ERR, "logfile %s lock failed while writing!", szPath);
        return -1;
    }
    RingWriter writer(fd.Get(), std::min<int64_t>(limit, UINT32_MAX), record.get(),
                      static_cast<int64_t>(n));
    const bool ok = writer.Run();
    if (ok)
        fchmod(fd.Get(), 0600);
    flock(fd.Get(), LOCK_UN);
    return fd.Close() && ok ? 0 : -1;
}
