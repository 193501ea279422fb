#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/error_keep.h"
#include "core/internal/fd.h"
#include "core/internal/shared_folder.h"
#include "core/internal/writer_lock.h"
#include "updt_report.h"

namespace {

// Readers poll these files while the run goes on: the writer never waits
// for them, it tries the writers' lock 21 times in all and then drops the
// record.
constexpr int kLockRetries = 20;
constexpr useconds_t kLockPauseUs = 337;

using Fd = ylib::UniqueFd;

// Read-write at the start of the file, else a new file. These files live in
// /tmp, which everybody may write: only a file of ours is written, anything
// else there (a link, a FIFO, another user's file, which could hide old text
// behind the record or hold the lock against us for good) is replaced by a
// new file of ours. A plain descriptor, not a stream: the record goes out in
// one write(), and a run writes one whenever the percentage of the flash it
// has written or read back moves.
Fd OpenOverwrite(const char *szPath)
{
    // A pipe of ours with a reader (a monitor of root's that follows every
    // record, not just the last) is written as it is; without blocking, so
    // a full pipe drops the record rather than hold the run up.
    Fd pipe(open(szPath, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (pipe.Valid() && fstat(pipe.Get(), &st) == 0 && S_ISFIFO(st.st_mode) &&
        ylib::OwnedByUs(st) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return pipe;
    pipe.Reset();
    return ylib::shared::OpenOwnForWrite(szPath, O_RDWR, 0644);
}

bool TryLock(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

// The whole text from the start of the file (it is never truncated).
bool WriteText(int fd, const char *szText)
{
    size_t left = strlen(szText);
    while (left > 0) {
        const ssize_t put = write(fd, szText, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        szText += put;
        left -= static_cast<size_t>(put);
    }
    return true;
}

} // namespace

extern "C" int UPDTWriteLockedFile(const char *szPath, const char *szText, int blRetry)
{
    if (szPath == nullptr || szText == nullptr) return -1;
    Fd fd = OpenOverwrite(szPath);
    if (!fd.Valid()) return -1;

    // Others may read these files, and so hold their own lock for good:
    // root's writers follow one another through a lock nobody else can
    // open, and the file's own lock, which readers take, is taken when it
    // is free. Neither is ever waited for in flock.
    const char *slash = strrchr(szPath, '/');
    const std::string_view name = slash != nullptr ? slash + 1 : szPath;
    ylib::lock::WriterLock writers;
    bool locked, busy;
    {
        const ylib::ErrorStateKeeper keep;
        locked = writers.Take(name, 0);
        busy = !locked && errno == ETIMEDOUT;
        for (int retry = 0; busy && blRetry && retry < kLockRetries; ++retry) {
            usleep(kLockPauseUs);
            locked = writers.Take(name, 0);
            busy = !locked && errno == ETIMEDOUT;
        }
    }
    if (busy) return -2;
    // A run that is not root's cannot make the writers' lock: the file's own
    // lock is then all it has, and without it the record is dropped.
    const bool fileLockNeeded = !locked;

    // The record is complete in the file before a reader can take the lock;
    // a lock still held after the same tries is another user's or a slow
    // reader's, and holds up no record of root's.
    bool fileLocked = TryLock(fd.Get());
    for (int retry = 0; !fileLocked && blRetry && retry < kLockRetries; ++retry) {
        usleep(kLockPauseUs);
        fileLocked = TryLock(fd.Get());
    }
    if (!fileLocked && fileLockNeeded) return -2;
    const int result = WriteText(fd.Get(), szText) ? 0 : -3;
    if (fileLocked) flock(fd.Get(), LOCK_UN);
    return result;
}
