#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "updt_report.h"

namespace {

// Readers poll these files while the run goes on: the writer never waits
// for them, it tries the lock 21 times in all and then drops the record.
constexpr int kLockRetries = 20;
constexpr useconds_t kLockPauseUs = 337;

using File = ylib::UniqueFile;

// "r+" at the start of the file, else a new file. These files live in
// /tmp, which everybody may write: a link planted there is never followed
// and a file is only created where none is.
File OpenOverwrite(const char *szPath)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = open(szPath, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            File fp(fdopen(fd, "r+"));
            if (!fp) close(fd);
            return fp;
        }
        if (errno != ENOENT) return File();
        fd = open(szPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            File fp(fdopen(fd, "w"));
            if (!fp) close(fd);
            return fp;
        }
        // Another writer created it between the two opens: open that one.
        if (errno != EEXIST) return File();
    }
    return File();
}

bool TryLock(FILE *fp) { return flock(fileno(fp), LOCK_EX | LOCK_NB) == 0; }

} // namespace

extern "C" int UPDTWriteLockedFile(const char *szPath, const char *szText, int blRetry)
{
    if (szPath == nullptr || szText == nullptr) return -1;
    File fp = OpenOverwrite(szPath);
    if (!fp) return -1;

    bool locked = TryLock(fp.Get());
    for (int retry = 0; !locked && blRetry && retry < kLockRetries; ++retry) {
        locked = TryLock(fp.Get());
        if (!locked) usleep(kLockPauseUs);
    }
    if (!locked) return -2;

    // The record must be complete in the file before a reader can take the
    // lock, so the stream is flushed while it is still held.
    int result = 0;
    if (fputs(szText, fp.Get()) == EOF || fflush(fp.Get()) != 0) result = -3;
    flock(fileno(fp.Get()), LOCK_UN);
    return result;
}
