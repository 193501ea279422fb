/*
 * Appends the directory of every mount table entry that passes the filter to the caller's list,
 * which must already be allocated. The first failing push ends the walk with -1.
 */
#include "ylib_fs.h"

#include <cstring>

#include "core/internal/log.h"
#include "core/internal/mount_table.h"

namespace {

bool Selected(const FS_PATH_ENUM_FILTER *f, const struct mntent *m)
{
    if (!f)
        return true;
    // A plain text prefix, without regard to path components: "/volume" also selects "/volume1".
    if (f->prefix && strncmp(m->mnt_dir, f->prefix, strlen(f->prefix)) != 0)
        return false;
    if (f->flags == 0)
        return true;
    // The flags widen the choice: with both set, an entry passes if its options begin with either
    // "rw" or "ro".
    return ((f->flags & ZELK_FS_ENUM_RW) && ylib::fs::OptionsBeginWith(m, "rw")) ||
           ((f->flags & ZELK_FS_ENUM_RO) && ylib::fs::OptionsBeginWith(m, "ro"));
}

} // namespace

extern "C" int ZELKFSPathEnum(const FS_PATH_ENUM_FILTER *pFilter, YLIBSZLIST **ppslPaths)
{
    if (!ppslPaths || !*ppslPaths) {
        syslog(LOG_DEBUG, "%s:%d bad parameter", __FILE_NAME__, __LINE__);
        return -1;
    }
    ylib::fs::MountTable table;
    if (!table.IsOpen()) {
        syslog(LOG_DEBUG, "%s:%d Failed to open /proc/mounts, errno=%m", __FILE_NAME__,
               __LINE__);
        return -1;
    }
    while (struct mntent *m = table.Next()) {
        if (Selected(pFilter, m) && YLIBCSzListPush(ppslPaths, m->mnt_dir) < 0)
            return -1;
    }
    return 0;
}
