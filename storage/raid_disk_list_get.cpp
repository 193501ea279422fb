#include "zelk_raid.h"

#include <cerrno>
#include <cstdio>
#include <glob.h>
#include <memory>

#include "core/internal/log.h"
#include "storage/internal/raid_md.h"

extern "C" int RaidDiskListGet(const char *szMdPath, RAID_DISK **ppHead)
{
    if (szMdPath == nullptr || ppHead == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::optional<int> md = ylib::raid::MdNumberOf(szMdPath);
    if (!md) {
        errno = EINVAL;
        YLOG_DEBUG("invalide path %s, errno=%m", szMdPath);
        YLIB_SET_ERR(YLIB_ERR_NO_DIR);
        return -1;
    }
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "/sys/block/md%d/md/dev-*", *md);
    glob_t found {};
    const int rc = ::glob(pattern, 0, nullptr, &found);
    std::unique_ptr<glob_t, void (*)(glob_t *)> owner(&found, globfree);
    if (rc == GLOB_NOMATCH)
        return 0;
    if (rc != 0) {
        YLOG_DEBUG("failed to glob '%s', errno=%m", pattern);
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        return -1;
    }
    RAID_DISK *head = nullptr;
    for (std::size_t i = 0; i < found.gl_pathc; ++i) {
        RAID_DISK *disk = nullptr;
        if (RaidDiskCreate(found.gl_pathv[i], &disk) != 0) {
            YLOG_DEBUG("Failed to create disk info from %s ,errno=0X%X", found.gl_pathv[i],
                       YLIBCErrorGetCode());
            continue;
        }
        RaidDiskListPush(&head, disk);
    }
    *ppHead = head;
    return 0;
}
