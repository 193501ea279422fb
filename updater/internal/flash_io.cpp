/*
 * Moves bytes between images, backup files and flash devices in chunks, and turns the bytes
 * handled into the percentage of the flash stage. WalkImage reads an image and leaves the use of
 * each piece to its callback, while CopyWhole writes the destination itself and leaves the
 * progress count alone. The two global counters are shared state: nothing here sets the total or
 * puts the done count back to 0, so the caller must do so before a walk.
 */
#include "updater/internal/flash_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "updater.h"
#include "updt_flash.h"
#include "updt_report.h"
#include "ylib_proc.h"

// Both counters are in bytes. WalkImage adds to the done count on a read-back as well as on a
// write, so the total has to cover every walk.
uint64_t gullFlashTotal = 0;
uint64_t gullFlashDone = 0;

namespace updt {

namespace {

constexpr int kRewriteProgressFrom = 60;
constexpr int kRewriteProgressSpan = 40;

int FlashPercent()
{
    uint64_t percent = kRewriteProgressFrom;
    if (gullFlashTotal != 0) {
        // The done count is capped at the total, so the result stays within 60 to 100. With a
        // total of 1000, a count of 250 gives 60 + 250 * 40 / 1000 = 70, and 1200 is taken as 1000
        // and gives 100. Multiplying before dividing keeps the integer division from dropping the
        // fraction.
        const uint64_t done = gullFlashDone < gullFlashTotal ? gullFlashDone : gullFlashTotal;
        percent += done * kRewriteProgressSpan / gullFlashTotal;
    }
    return static_cast<int>(percent);
}

} // namespace

int WalkImage(const char *szOp, const char *szImage, int64_t llLength, size_t cbChunk,
              const ImageChunkFn &onChunk)
{
    ylib::UniqueFd image(::open(szImage, O_RDONLY | O_CLOEXEC));
    if (image.Get() <= 0) {
        UPDT_LOG_AS(szOp, "open [%s] error: (%d) %s.", szImage, errno, strerror(errno));
        return -1;
    }
    std::unique_ptr<char[]> chunk(new (std::nothrow) char[cbChunk]);
    if (!chunk) {
        // A nothrow new need not set errno, so the message names ENOMEM itself.
        UPDT_LOG_AS(szOp, "malloc [%zd] fail: (%d) %s.", static_cast<ssize_t>(cbChunk), ENOMEM,
                    strerror(ENOMEM));
        return -1;
    }
    // A record per chunk would repeat the same percentage hundreds of times
    // on a large partition; readers see every value as long as each change
    // is written. A dropped record is tried again at the next chunk.
    int nWritten = -1;
    int64_t llDone = 0;
    while (llDone < llLength) {
        // The last piece is cut to what is left: 150000 bytes in chunks of 65536 come as 65536,
        // 65536 and 18928. Image bytes past llLength are not read.
        const size_t cbWant = static_cast<size_t>(std::min<int64_t>(cbChunk, llLength - llDone));
        const ssize_t got = ReadFull(image.Get(), chunk.get(), cbWant);
        if (got < 0) {
            UPDT_LOG_AS(szOp, "read file [%s] error: (%d) %s.", szImage, errno, strerror(errno));
            return -1;
        }
        if (got == 0)
            break;
        // The counters move only after the callback has accepted the piece, so llDone is still the
        // offset of this piece when it is passed. A refusal is not logged here; the callback has
        // to report its own reason.
        if (!onChunk(chunk.get(), static_cast<size_t>(got), llDone))
            return -1;
        llDone += got;
        gullFlashDone += static_cast<uint64_t>(got);
        const int nPercent = FlashPercent();
        if (nPercent != nWritten)
            nWritten = UPDTSetProgress(UPDT_STAGE_FLASH, nPercent) == 0 ? nPercent : -1;
    }
    // A length of 0 skips the loop and succeeds, though the image must still open.
    if (llDone != llLength) {
        UPDT_LOG_AS(szOp, "read file [%s] only %lld bytes, %lld bytes needed: (%d) %s.", szImage,
                    static_cast<long long>(llDone), static_cast<long long>(llLength), errno,
                    strerror(errno));
        return -1;
    }
    return 0;
}

bool CopyWhole(const char *szOp, const std::string &from, const std::string &to, CopyTo kind,
               size_t cbChunk, uint64_t cbRoom)
{
    ylib::UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.Valid()) {
        syslog(LOG_ERR, "%s: open [%s] error: (%d) %s.", szOp, from.c_str(), errno,
               strerror(errno));
        return false;
    }
    // A device is opened without O_CREAT, so a missing device node is an error and not a new
    // ordinary file that would take the data.
    const int flags = kind == CopyTo::NewFile
                          ? O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC
                          : O_WRONLY | O_CLOEXEC;
    ylib::UniqueFd out(::open(to.c_str(), flags, 0600));
    if (!out.Valid()) {
        syslog(LOG_ERR, "%s: open [%s] error: (%d) %s.", szOp, to.c_str(), errno, strerror(errno));
        return false;
    }
    std::unique_ptr<char[]> chunk(new (std::nothrow) char[cbChunk]);
    if (!chunk) {
        syslog(LOG_ERR, "%s: malloc [%zu] fail", szOp, cbChunk);
        return false;
    }
    uint64_t done = 0;
    for (;;) {
        ssize_t got = ReadFull(in.Get(), chunk.get(), cbChunk);
        if (got < 0) {
            syslog(LOG_ERR, "%s: read file [%s] error: (%d) %s.", szOp, from.c_str(), errno,
                   strerror(errno));
            return false;
        }
        if (got == 0)
            break;
        // With cbRoom 100 and chunks of 64, the first round writes 64 bytes and the second 36; the
        // other 28 bytes, and all later ones, must be 0xFF. The part that fits is written before
        // the rest is checked, so a false answer can leave the destination partly written.
        const uint64_t room = done < cbRoom ? cbRoom - done : 0;
        const size_t put = static_cast<size_t>(std::min<uint64_t>(room, static_cast<size_t>(got)));
        if (put > 0 && !WriteFull(out.Get(), chunk.get(), put)) {
            syslog(LOG_ERR, "%s: write file [%s] error: (%d) %s.", szOp, to.c_str(), errno,
                   strerror(errno));
            return false;
        }
        const char *const rest = chunk.get() + put, *const end = chunk.get() + got;
        if (!std::all_of(rest, end, [](char c) { return c == '\xFF'; })) {
            syslog(LOG_ERR, "%s: [%s] does not fit [%s] (%llu bytes)", szOp, from.c_str(),
                   to.c_str(), static_cast<unsigned long long>(cbRoom));
            return false;
        }
        done += static_cast<uint64_t>(got);
    }
    // A backup file counts only once it is on the disk.
    if (kind == CopyTo::NewFile && ::fsync(out.Get()) != 0) {
        syslog(LOG_ERR, "%s: fsync [%s] error: (%d) %s.", szOp, to.c_str(), errno, strerror(errno));
        return false;
    }
    // Closed by hand because an error can surface as late as close, and a destructor could not
    // report it to the caller.
    if (!out.Close()) {
        syslog(LOG_ERR, "%s: close [%s] error: (%d) %s.", szOp, to.c_str(), errno, strerror(errno));
        return false;
    }
    return true;
}

void SetFlashProgress()
{
    // Writes the record even if the percentage has not changed, and ignores a failure, unlike the
    // loop in WalkImage.
    UPDTSetProgress(UPDT_STAGE_FLASH, FlashPercent());
}

std::string BackupDir(const char *szOp)
{
    // An empty gszPatchDir fails this test too. Callers must check for the empty result before
    // they build a path from it.
    if (gszPatchDir[0] != '/') {
        syslog(LOG_ERR, "%s: the patch directory [%s] is not an absolute path", szOp, gszPatchDir);
        return {};
    }
    return std::string(gszPatchDir) + "/" + UPDT_BACKUP_DIR;
}

int RemoveBackupDir(const std::string &dir)
{
    return YLIBCProcExec("/bin/rm", "-rf", dir.c_str(), nullptr);
}

} // namespace updt
