#include "ylib_fs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/statfs.h>

#include "core/internal/log.h"
#include "core/internal/mount_table.h"

namespace {

void CopyField(char (&dst)[ZELK_FS_PATH_MAX], const char *src)
{
    snprintf(dst, sizeof dst, "%s", src);
}

// A record for one mount line, or NULL when the file system cannot be
// described (statfs failed or its kind is unknown). allocFailed tells the
// caller that the whole call must fail.
FS_INFO *Describe(const char *szItem, const struct mntent *m, bool &allocFailed)
{
    allocFailed = false;
    auto *info = static_cast<FS_INFO *>(calloc(1, sizeof(FS_INFO)));
    if (!info) {
        YLOG_ERR("Failed to calloc for %s", szItem);
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        allocFailed = true;
        return nullptr;
    }
    CopyField(info->szMountPath, szItem);
    CopyField(info->szDevPath, m->mnt_fsname);
    info->rwMode = ylib::fs::OptionsBeginWith(m, "ro") ? ZELK_FS_MODE_RO : ZELK_FS_MODE_RW;
    const bool ext4 = strcmp(m->mnt_type, "ext4") == 0;
    struct statfs st;
    if (ylib::fs::StatFs(szItem, st) != 0) {
        YLOG_ERR("Failed to statfs %s", szItem);
        free(info);
        return nullptr;
    }
    const unsigned long long block = ylib::fs::BlockSize(st);
    info->ullAvailSize = static_cast<unsigned long long>(st.f_bavail) * block;
    info->ullTotalSize = static_cast<unsigned long long>(st.f_blocks) * block;
    info->fsType = ext4 ? ZELK_FS_EXT4
                        : ylib::fs::FsIdOfMagic(static_cast<unsigned long>(st.f_type));
    if (info->fsType < 0) {
        free(info);
        return nullptr;
    }
    return info;
}

void ReleaseAll(FS_INFO **rg, int count)
{
    for (int i = 0; i < count; ++i)
        FSInfoFree(rg[i]);
    free(rg);
}

} // namespace

extern "C" int FSInfoGetAll(YLIBSZLIST *pslMountPoints, FS_INFO ***prgpFSInfo)
{
    if (!pslMountPoints || !prgpFSInfo) {
        YLOG_ERR("null input found in FSInfoGetAll()");
        return -1;
    }
    *prgpFSInfo = nullptr;
    ylib::fs::MountTable table;
    if (!table.IsOpen()) {
        YLOG_ERR("Failed to open /proc/mounts, errno=%m");
        return -1;
    }
    const int nItem = pslMountPoints->nItem;
    auto **rg = static_cast<FS_INFO **>(calloc(nItem > 0 ? nItem : 1, sizeof(FS_INFO *)));
    if (!rg) {
        YLOG_ERR("Failed to calloc for FS_INFO pointer array");
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    int count = 0;
    int last = 0; // a table in the list's order matches at the first try
    while (struct mntent *m = table.Next()) {
        int found = -1;
        for (int k = 0; k < nItem; ++k) {
            int i = (last + k) % nItem;
            const char *item = YLIBCSzListGet(pslMountPoints, i);
            if (item && strcmp(item, m->mnt_dir) == 0) {
                found = i;
                break;
            }
        }
        if (found < 0)
            continue;
        last = found;
        bool allocFailed = false;
        FS_INFO *info = Describe(YLIBCSzListGet(pslMountPoints, found), m, allocFailed);
        if (allocFailed) {
            ReleaseAll(rg, nItem);
            return -1;
        }
        // Mounts stacked on one point: the last line decides.
        if (rg[found]) {
            FSInfoFree(rg[found]);
            --count;
        }
        rg[found] = info;
        if (info)
            ++count;
    }
    *prgpFSInfo = rg;
    return count;
}
