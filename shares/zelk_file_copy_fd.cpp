#include "zelk_file_copy.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/log.h"

namespace {

// One 1 MiB block per thread, kept for the next file: a tree of small
// files would otherwise map and unmap a block per file.
char *CopyBlock()
{
    thread_local std::unique_ptr<char[]> block;
    if (!block)
        block.reset(new char[ZELK_COPY_BLOCK]);
    return block.get();
}

void SetReadError(int err)
{
    if (err == EIO || err == EBADF)
        YLIB_SET_ERR(YLIB_ERR_MISSING);
    else if (err == EFAULT)
        YLIB_SET_ERR(YLIB_ERR_PERMISSION);
    else {
        YLOG_ERR("Unable to readfile, errno=%d(%s)", err, std::strerror(err));
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
    }
}

void SetWriteError(int err)
{
    switch (err) {
    case EIO:
    case EBADF:
        YLIB_SET_ERR(YLIB_ERR_MISSING);
        break;
    case EFAULT:
        YLIB_SET_ERR(YLIB_ERR_PERMISSION);
        break;
    case ENOSPC:
        YLIB_SET_ERR(YLIB_ERR_NO_SPACE);
        break;
    case EDQUOT:
        YLIB_SET_ERR(ZELK_COPY_ERR_QUOTA);
        break;
    default:
        YLOG_ERR("Unable to writefile, errno=%d(%s)", err, std::strerror(err));
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
    }
}

// The holes of a sparse source stay holes: a disk image of a few used
// blocks would otherwise fill the destination with zeros (gigabytes, at
// disk speed). Used only when the source stores fewer blocks than its size
// and the destination holds nothing from its offset on, so a skipped range
// reads back as the zeros it replaces.
class Holes {
public:
    Holes(int in, int out)
    {
        struct stat ist {}, ost {};
        if (fstat(in, &ist) != 0 || !S_ISREG(ist.st_mode) ||
            ist.st_blocks * 512 >= ist.st_size || fstat(out, &ost) != 0 ||
            !S_ISREG(ost.st_mode))
            return;
        in_ = lseek(in, 0, SEEK_CUR);
        out_ = lseek(out, 0, SEEK_CUR);
        if (in_ < 0 || out_ < 0 || ost.st_size > out_)
            return;
        fd_ = in;
        size_ = ist.st_size;
        data_ = in_;
    }

    // How much of the next want bytes is a hole of the source (0: read).
    int64_t Ahead(int64_t want)
    {
        if (fd_ < 0)
            return 0;
        if (in_ >= data_) {
            const off_t next = lseek(fd_, in_, SEEK_DATA);
            if (next < 0 && errno != ENXIO) {
                fd_ = -1;
                return 0;
            }
            data_ = next < 0 ? size_ : next; // ENXIO: a hole up to the end
            if (lseek(fd_, in_, SEEK_SET) != in_) {
                fd_ = -1;
                return 0;
            }
        }
        return std::min<int64_t>(want, data_ - in_);
    }

    bool Skip(int in, int out, int64_t n)
    {
        in_ += n;
        out_ += n;
        skipped_ = true;
        return lseek(in, in_, SEEK_SET) == in_ && lseek(out, out_, SEEK_SET) == out_;
    }

    void Copied(int64_t n)
    {
        in_ += n;
        out_ += n;
    }

    // A copy that ends in a hole gives the destination its full length.
    bool Finish(int out) const
    {
        struct stat ost {};
        if (!skipped_ || (fstat(out, &ost) == 0 && ost.st_size >= out_))
            return true;
        return ftruncate(out, out_) == 0;
    }

private:
    int fd_ = -1;
    off_t in_ = 0, out_ = 0, size_ = 0, data_ = 0;
    bool skipped_ = false;
};

} // namespace

extern "C" int ZELKFileCopyFd(int fdIn, int fdOut, int64_t cbCount, ZELKCOPYPROGRESS pfnProgress,
                              ZELKCOPYCANCEL pfnCancel)
{
    if (fdIn < 0 || fdOut < 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (cbCount <= 0)
        return 0;
    char *block = CopyBlock();
    Holes holes(fdIn, fdOut);
    int64_t left = cbCount;
    while (left > 0) {
        if (pfnCancel != nullptr && pfnCancel() != 0) {
            YLIB_SET_ERR(ZELK_COPY_ERR_CANCELLED);
            return -1;
        }
        const size_t want = left < ZELK_COPY_BLOCK ? static_cast<size_t>(left) : ZELK_COPY_BLOCK;
        if (const int64_t hole = holes.Ahead(static_cast<int64_t>(want)); hole > 0) {
            if (!holes.Skip(fdIn, fdOut, hole)) {
                SetWriteError(errno);
                return -1;
            }
            left -= hole;
            if (pfnProgress != nullptr)
                pfnProgress(static_cast<uint64_t>(hole), static_cast<uint64_t>(cbCount - left));
            continue;
        }
        ssize_t got;
        do
            got = read(fdIn, block, want);
        while (got < 0 && errno == EINTR);
        if (got < 0) {
            SetReadError(errno);
            return -1;
        }
        if (got == 0)
            break; // the file ended early: what there was is copied
        errno = 0;
        if (ZELKFileIWriteAll(fdOut, block, static_cast<size_t>(got)) < 0) {
            if (errno != 0)
                SetWriteError(errno);
            else
                YLIB_SET_ERR(ZELK_COPY_ERR_SHORT);
            return -1;
        }
        left -= got;
        holes.Copied(got);
        if (pfnProgress != nullptr)
            pfnProgress(static_cast<uint64_t>(got), static_cast<uint64_t>(cbCount - left));
    }
    if (!holes.Finish(fdOut)) {
        SetWriteError(errno);
        return -1;
    }
    return 0;
}
