/*
 * Maps the magic number that statfs reports for a path to a file system id, falling back to the
 * current directory when blUseCwd is set and the path is null or does not exist.
 */
#include "ylib_fs.h"

#include <cerrno>
#include <sys/statfs.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "core/internal/mount_table.h"

extern "C" int ZELKGetFSType(const char *szPath, int blUseCwd)
{
    struct statfs st;
    if (szPath) {
        if (statfs(szPath, &st) == 0)
            return ylib::fs::FsIdOfMagic(static_cast<unsigned long>(st.f_type));
        // Only ENOENT leads to the fallback; another error, such as EACCES, fails even with
        // blUseCwd set.
        if (errno != ENOENT || !blUseCwd)
            return -1;
    } else if (!blUseCwd) {
        return -1;
    }
    char cwd[4097];
    if (!getcwd(cwd, sizeof cwd))
        return -1;
    if (statfs(cwd, &st) != 0) {
        syslog(LOG_ERR, "%s(%d) statfs failed", "ZELKGetFSType", 43);
        return -1;
    }
    return ylib::fs::FsIdOfMagic(static_cast<unsigned long>(st.f_type));
}
