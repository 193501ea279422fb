/*
 * Reads, writes and copies the parts of AppleDouble files. Header and descriptor functions work at
 * the descriptor's current position, so a caller takes the header first and then as many
 * descriptors as it counts. AdDestination holds the file being written and removes it unless
 * Finish succeeds; AdCopyData can fill it from a source and turns read and write errors into
 * negative codes.
 */
#include "shares/internal/ea_adouble.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "core/internal/fd_io.h"
#include "core/internal/log.h"
#include "shares/internal/ea_side.h"

namespace zelk::ea {

int AdReadFailure(int error) { return error == EIO ? -13 : -5; }

int AdWriteFailure(int error)
{
    if (error == EIO)
        return -13;
    return error == ENOSPC ? -9 : -5;
}

bool AdReadHeader(int fd, AdHeader &header)
{
    unsigned char raw[kAdHeaderSize];
    errno = 0;
    const ssize_t got = ylib::ReadFull(fd, raw, sizeof raw);
    if (got != static_cast<ssize_t>(sizeof raw)) {
        // A short file is not a system error: errno 0 lets a caller tell it from a failed read,
        // and AdReadFailure maps it to -5.
        if (got >= 0)
            errno = 0;
        return false;
    }
    // Fields are unpacked one by one because the stored header has no padding: 4 + 4 + 16 + 2 is
    // 26 bytes, while the struct is normally padded to 28.
    header.magic = GetBe32(raw);
    header.version = GetBe32(raw + 4);
    std::memcpy(header.filler, raw + 8, 16);
    header.count = GetBe16(raw + 24);
    return true;
}

bool AdWriteHeader(int fd, const AdHeader &header)
{
    unsigned char raw[kAdHeaderSize];
    PutBe32(raw, header.magic);
    PutBe32(raw + 4, header.version);
    std::memcpy(raw + 8, header.filler, 16);
    PutBe16(raw + 24, header.count);
    return ylib::WriteFull(fd, raw, sizeof raw);
}

// On failure out keeps the descriptors read so far, so the result must be checked before using it.
// A count of zero succeeds with an empty list.
bool AdReadDescriptors(int fd, int count, std::vector<ZELKEASDESC> &out)
{
    out.clear();
    for (int i = 0; i < count; ++i) {
        unsigned char raw[kAdDescriptorSize];
        errno = 0;
        const ssize_t got = ylib::ReadFull(fd, raw, sizeof raw);
        if (got != static_cast<ssize_t>(sizeof raw)) {
            if (got >= 0)
                errno = 0;
            return false;
        }
        out.push_back({GetBe32(raw), GetBe32(raw + 4), GetBe32(raw + 8)});
    }
    return true;
}

bool AdWriteDescriptor(int fd, const ZELKEASDESC &desc)
{
    unsigned char raw[kAdDescriptorSize];
    PutBe32(raw, desc.id);
    PutBe32(raw + 4, desc.offset);
    PutBe32(raw + 8, desc.length);
    return ylib::WriteFull(fd, raw, sizeof raw);
}

ylib::UniqueFd AdOpenSource(const char *path)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO; the file's kind is not checked here, so a
    // caller needing a regular file must test it, as AdPlainCopy does.
    return ylib::UniqueFd(open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

int AdPlainCopy(const char *src, const char *dst)
{
    ylib::UniqueFd in = AdOpenSource(src);
    struct stat from {}, to {};
    if (!in.Valid() || fstat(in.Get(), &from) != 0 || !S_ISREG(from.st_mode))
        return -1;
    // A copy onto itself would unlink the only copy.
    if (lstat(dst, &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino)
        return -1;
    ylib::UniqueFd out = CreateFreshSideFile(dst, 0600);
    if (!out.Valid())
        return -1;
    // The copy stays at 0600 until its contents are complete. Close is checked because some file
    // systems report a failed write only then.
    if (!CopyDescriptor(in.Get(), out.Get()) || fchmod(out.Get(), from.st_mode & 0777) != 0 ||
        !out.Close()) {
        unlink(dst);
        return -1;
    }
    return 0;
}

// A constructor cannot return an error, so callers must test Valid() before writing.
AdDestination::AdDestination(const char *path)
    : path_(path), fd_(CreateFreshSideFile(path, 0600))
{
}

AdDestination::~AdDestination() { Discard(); }

int AdDestination::Finish()
{
    if (fchmod(fd_.Get(), 0777) != 0) {
        // The code is taken before Discard, whose close and unlink may change errno.
        const int result = errno == EIO ? -13 : -14;
        Discard();
        return result;
    }
    if (!fd_.Close()) {
        const int result = AdWriteFailure(errno);
        // Unlinked directly, since Discard acts only while the descriptor is valid.
        unlink(path_.c_str());
        return result;
    }
    keep_ = true;
    return 0;
}

void AdDestination::Discard()
{
    // After a successful Finish or an earlier Discard the descriptor is gone, so the destructor's
    // call does nothing.
    if (fd_.Valid()) {
        fd_.Reset();
        if (!keep_)
            unlink(path_.c_str());
    }
}

int AdCopyData(int src, uint64_t offset, int dst, uint64_t length, bool strict,
               const char *srcPath, const char *dstPath, const char *operation)
{
    if (lseek(src, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(offset))
        return -13;
    char buf[16384];
    while (length > 0) {
        // A length of 20000 is copied as 16384 and then 3616 bytes.
        const std::size_t want = length < sizeof buf ? static_cast<std::size_t>(length) : sizeof buf;
        errno = 0;
        const ssize_t got = ylib::ReadFull(src, buf, want);
        if (got < 0 || (strict && static_cast<std::size_t>(got) < want)) {
            // A strict source that merely ends early has no errno, so error 0 is used and the
            // result is -5.
            const int error = got < 0 ? errno : 0;
            if (operation)
                syslog(LOG_ERR, "%s:%d(%s) failed to read %s, cRead=%d, cToRead=%d, reason=%s.\n",
                       __FILE_NAME__, __LINE__, operation, srcPath, static_cast<int>(got),
                       static_cast<int>(want), std::strerror(error));
            return AdReadFailure(error);
        }
        if (got == 0)
            break; // the source ends early: the entry is as long as it is
        if (!ylib::WriteFull(dst, buf, static_cast<std::size_t>(got))) {
            const int error = errno;
            if (operation)
                syslog(LOG_ERR, "%s:%d(%s) failed to write %s, reason=%s.\n", __FILE_NAME__,
                       __LINE__, operation, dstPath, std::strerror(error));
            return AdWriteFailure(error);
        }
        length -= static_cast<uint64_t>(got);
        // A short read means the source has ended, so another read is pointless.
        if (static_cast<std::size_t>(got) < want)
            break;
    }
    return 0;
}

} // namespace zelk::ea
