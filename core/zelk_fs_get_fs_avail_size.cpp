/*
 * Gives the bytes that ordinary users can still write to the file system holding a path; 0 means a
 * failure or a full file system.
 */
#include "ylib_fs.h"

#include <sys/statfs.h>

#include "core/internal/log.h"
#include "core/internal/mount_table.h"

extern "C" unsigned long long ZELKFSGetFSAvailSize(const char *szPath)
{
    if (!szPath) {
        syslog(LOG_ERR, "%s(%d)bad parameter", __func__, __LINE__);
        return 0;
    }
    struct statfs st;
    if (statfs(szPath, &st) != 0)
        return 0;
    // f_bavail leaves out the blocks reserved for root.
    return static_cast<unsigned long long>(st.f_bavail) * ylib::fs::BlockSize(st);
}
