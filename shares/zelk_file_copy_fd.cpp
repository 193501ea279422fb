#include "zelk_file_copy.h"

#include <cerrno>
#include <cstring>
#include <memory>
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
    int64_t left = cbCount;
    while (left > 0) {
        if (pfnCancel != nullptr && pfnCancel() != 0) {
            YLIB_SET_ERR(ZELK_COPY_ERR_CANCELLED);
            return -1;
        }
        const size_t want = left < ZELK_COPY_BLOCK ? static_cast<size_t>(left) : ZELK_COPY_BLOCK;
        ssize_t got;
        do
            got = read(fdIn, block, want);
        while (got < 0 && errno == EINTR);
        if (got < 0) {
            SetReadError(errno);
            return -1;
        }
        if (got == 0)
            return 0; // the file ended early: what there was is copied
        errno = 0;
        if (ZELKFileIWriteAll(fdOut, block, static_cast<size_t>(got)) < 0) {
            if (errno != 0)
                SetWriteError(errno);
            else
                YLIB_SET_ERR(ZELK_COPY_ERR_SHORT);
            return -1;
        }
        left -= got;
        if (pfnProgress != nullptr)
            pfnProgress(static_cast<uint64_t>(got), static_cast<uint64_t>(cbCount - left));
    }
    return 0;
}
