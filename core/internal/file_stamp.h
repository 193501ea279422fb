// What a file was when it was looked at: which file (device, inode), its
// size and its two change times. A file that still shows the same stamp
// has not been written, truncated, replaced, chmod-ed or chown-ed since.
// The file-system clock is the coarse one, so a change within the tick of
// the look itself can keep the stamp: EarlierThan tells a stamp safe to
// rely on, one whose times are older than a clock read taken before the
// look.
#pragma once

#include <ctime>
#include <sys/stat.h>
#include <sys/types.h>

namespace ylib {

struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    struct timespec mtime {}, ctime {};

    static FileStamp Of(const struct stat &st)
    {
        return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const FileStamp &o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && Same(mtime, o.mtime) &&
               Same(ctime, o.ctime);
    }
    bool EarlierThan(const struct timespec &t) const { return Before(mtime, t) && Before(ctime, t); }

    // The coarse clock the file system stamps with: read before a look.
    static bool Now(struct timespec &t) { return clock_gettime(CLOCK_REALTIME_COARSE, &t) == 0; }

private:
    static bool Same(const struct timespec &a, const struct timespec &b)
    {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }
    static bool Before(const struct timespec &a, const struct timespec &b)
    {
        return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
    }
};

}  // namespace ylib
