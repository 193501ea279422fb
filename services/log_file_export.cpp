#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "core/internal/fd_io.h"
#include "core/internal/log.h"
#include "services/internal/log_text.h"
#include "zelk_log.h"

namespace {

using namespace ylib::eventlog;

// Reads the records of a ring through a window of it and prints them; pos
// is the offset behind the last record whose body was read.
class ExportWalk {
public:
    ExportWalk(RingWindow &ring, FILE *out, const char *lang)
        : ring_(ring), printer_(out, lang)
    {
    }

    int64_t pos = 0;

    // The length at off, or nullopt past the end of the file.
    std::optional<uint16_t> LengthAt(int64_t off)
    {
        const unsigned char *p = ring_.At(off, 2);
        if (p == nullptr)
            return std::nullopt;
        return Load16(p);
    }

    // One record at pos: false when its body cannot be read whole (or, with
    // an end, when it would run past the end offset).
    bool Take(uint16_t len, int64_t end)
    {
        const int64_t behind = pos + len;
        if (end >= 0 && behind > end)
            return false;
        const unsigned char *record = ring_.At(pos, len);
        if (record == nullptr)
            return false;
        RecordView view;
        if (ParseRecordBody(record + 2, len - 2u, view))
            printer_.Print(view);
        pos = behind;
        return true;
    }

    // From pos while the end offset lies above it; formatLine is the line
    // number the format error is logged with. false when the reading is over.
    void UpTo(int64_t end, int formatLine)
    {
        while (end > pos) {
            const std::optional<uint16_t> len = LengthAt(pos);
            if (!len || *len == 0)
                return;
            if (*len < 2) {
                syslog(LOG_ERR, "Log format error line%d", formatLine);
                return;
            }
            if (!Take(*len, end))
                return;
        }
    }

    // From pos to the wrap marker; false when a damaged length ends the
    // whole reading.
    bool ToMarker()
    {
        for (;;) {
            const std::optional<uint16_t> len = LengthAt(pos);
            if (!len || *len == 0)
                return true;
            if (*len < 2) {
                syslog(LOG_ERR, "Log format error line%d", 153);
                return false;
            }
            if (!Take(*len, -1))
                return true;
        }
    }

private:
    RingWindow &ring_;
    LinePrinter printer_;
};

}  // namespace

extern "C" int ZELKLogFileExport(const char *szLogPath, const char *szOutput, const char *szLang)
{
    if (szLogPath == nullptr || szOutput == nullptr || szLang == nullptr)
        return -1;
    struct stat st {};
    if (stat(szLogPath, &st) != 0) {
        syslog(LOG_DEBUG, "Zelkoran log file %s not exist", szLogPath);
        return -1;
    }
    // The output is never reached through a link, nor a FIFO that would
    // block the export.
    ylib::UniqueFd outFd(::open(szOutput,
                                O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                                0600));
    struct stat ost {};
    if (!outFd.Valid() || fstat(outFd.Get(), &ost) != 0 || !S_ISREG(ost.st_mode)) {
        syslog(LOG_ERR, "output log file open failed [%d].\n", outFd.Valid() ? EINVAL : errno);
        return -1;
    }
    ylib::UniqueFd log;
    switch (OpenLocked(szLogPath, O_RDONLY, 0, false, log)) {
    case LockedOpen::Ok:
        break;
    case LockedOpen::OpenFailed:
        return -1;
    case LockedOpen::LockFailed:
        syslog(LOG_ERR, "log file lock failed");
        return -1;
    }
    RingWindow ring(log.Get());
    const unsigned char *header = ring.At(0, ZELK_LOG_HEADER_SIZE);
    if (header == nullptr)
        return -1;
    const int64_t s = Load32(header + 8);
    const int64_t e = Load32(header + 12);

    std::vector<char> buffer(1 << 16);  // outlives the stream that uses it
    ylib::UniqueFile out(fdopen(outFd.Get(), "w"));
    if (!out)
        return -1;
    outFd.Release();
    setvbuf(out.Get(), buffer.data(), _IOFBF, buffer.size());

    ExportWalk walk(ring, out.Get(), szLang);
    walk.pos = s;
    if (s < e) {
        const std::optional<uint16_t> first = walk.LengthAt(s);
        if (!first || *first == 0)
            return -1;
        walk.UpTo(e, 118);
    } else if (s > e) {
        if (walk.ToMarker() && e != ZELK_LOG_HEADER_SIZE) {
            walk.pos = ZELK_LOG_HEADER_SIZE;
            walk.UpTo(e, 193);
        }
    }
    // s == e: a log without records exports an empty file.
    const bool written = out.Close();
    if (ring.Failed())
        return -1;
    if (walk.pos != e) {
        // Records behind a damaged one are cut off for good.
        ylib::UniqueFd rw(::open(szLogPath, O_RDWR | O_CLOEXEC));
        if (rw.Valid())
            ZELKLogHeaderEndSet(rw.Get(), static_cast<uint32_t>(walk.pos));
    }
    flock(log.Get(), LOCK_UN);
    return written ? 0 : -1;
}
