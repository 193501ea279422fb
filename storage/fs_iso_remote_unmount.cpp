/*
 * Unmounts the file systems whose type bit is in uMask, at one path or, in tree mode, at and below
 * it. The mount points are collected first and the table is closed again before the first unmount,
 * since each unmount changes it. Finding nothing to unmount is a success. The first unmount that
 * fails ends the run, and those done before it stay done.
 */
#include "zelk_external_disk.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/internal/log.h"
#include "core/internal/mount_table.h"
#include "ylib_proc.h"
#include "zelk_fs_progress.h"

namespace {

constexpr unsigned int kUnmountableBits = ZELK_FS_BIT_CIFS | ZELK_FS_BIT_ISO9660 | ZELK_FS_BIT_UDF;
constexpr std::size_t kUnmountPathMax = 4095;

// The prefix must end at a path boundary: "/mnt/a" covers "/mnt/a" and "/mnt/a/b" but not
// "/mnt/ab". An empty prefix covers every absolute path, as its first character is the slash
// looked for.
bool IsAtOrBelow(const std::string &point, const std::string &path)
{
    return point.compare(0, path.size(), path) == 0 &&
           (point.size() == path.size() || point[path.size()] == '/');
}

std::size_t MountPointDepth(const std::string &point)
{
    return static_cast<std::size_t>(std::count(point.begin(), point.end(), '/'));
}

} // namespace

extern "C" int ZELKFSIsoRemoteUnmount(const char *szPath, unsigned int uMask, int mode)
{
    if (!szPath) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if ((uMask & kUnmountableBits) == 0)
        return 0;
    if (std::strlen(szPath) >= kUnmountPathMax) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    std::string path(szPath);
    // Mount points are listed without a trailing slash, so "/mnt/iso/" would match nothing as it
    // stands. The size test keeps "/" from becoming empty.
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const bool wholeTree = mode == ZELK_UNMOUNT_TREE;
    // "/" as a tree is every mount point; as one point it is "/" itself.
    const std::string prefix = wholeTree && path == "/" ? std::string() : path;

    std::vector<std::string> points;
    {
        ylib::fs::MountTable table;
        if (!table.IsOpen()) {
            YLIB_SET_ERR(YLIB_ERR_OPEN);
            return -1;
        }
        while (const struct mntent *m = table.Next()) {
            if ((ZELKFSTypeBitGet(m->mnt_type) & uMask) == 0)
                continue;
            const std::string point(m->mnt_dir);
            if (wholeTree) {
                if (IsAtOrBelow(point, prefix))
                    points.push_back(point);
            } else if (point == path) {
                points.push_back(point);
                // One entry is enough for a single path: where mounts are stacked on it, one call
                // removes one of them.
                break;
            }
        }
    }
    // A mount inside another goes first, or the outer one would be busy.
    std::stable_sort(points.begin(), points.end(), [](const std::string &a, const std::string &b) {
        // More slashes means deeper: "/a/b/c" with 3 goes before "/a/b" with 2.
        return MountPointDepth(a) > MountPointDepth(b);
    });
    for (const std::string &point : points) {
        if (YLIBCProcExec(ZELK_MOUNT_TOOL, "--remove", point.c_str(), nullptr) != 0) {
            const char *file = YLIBCErrorGetFile();
            YLOG_ERR("Fail to umount %s[0x%04X %s:%d]", point.c_str(), YLIBCErrorGetCode(),
                     file ? file : "", YLIBCErrorGetLine());
            return -1;
        }
    }
    return 0;
}
