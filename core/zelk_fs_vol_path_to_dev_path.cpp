/*
 * Finds the device behind a volume path. A path already under "/dev/" is copied as it stands; any
 * other is resolved by realpath and matched against the mount table, where the first fitting
 * "/volume" entry supplies the device name. Both ways end in CopyOut, which guards the caller's
 * buffer.
 */
#include "ylib_fs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/internal/log.h"
#include "core/internal/mount_table.h"

namespace {

// The answer is a device path: one that does not fit is refused, never cut
// into the name of another device.
int CopyOut(const char *src, char *dst, int cb)
{
    // Equality is refused as well, since the terminator needs a byte: a buffer of 10 holds at most
    // 9 characters.
    if (strlen(src) >= static_cast<size_t>(cb)) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    memcpy(dst, src, strlen(src) + 1);
    return 0;
}

} // namespace

extern "C" int ZELKFSVolPathToDevPath(const char *szPath, char *szDevPath, int cbDevPath)
{
    if (!szPath || !szDevPath || cbDevPath <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (strncmp(szPath, "/dev/", 5) == 0)
        return CopyOut(szPath, szDevPath, cbDevPath);
    // Symbolic links must be resolved first because the mount table is compared as text. realpath
    // allocates the result, hence free as the deleter.
    std::unique_ptr<char, void (*)(void *)> real(realpath(szPath, nullptr), free);
    if (!real) {
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
        return -1;
    }
    ylib::fs::MountTable table;
    if (!table.IsOpen()) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    const char *resolved = real.get();
    while (struct mntent *m = table.Next()) {
        const size_t n = strlen(m->mnt_dir);
        if (strncmp(m->mnt_dir, "/volume", 7) != 0 || strncmp(resolved, m->mnt_dir, n) != 0)
            continue;
        // The match must end at a component boundary, or "/volume1" would claim "/volume10/x".
        if (resolved[n] == '\0' || resolved[n] == '/')
            return CopyOut(m->mnt_fsname, szDevPath, cbDevPath);
    }
    return -1;
}
