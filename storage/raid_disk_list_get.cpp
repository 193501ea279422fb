/*
 * Lists the members of an md array by matching the dev-* folders under its sysfs directory and
 * turning each into a RAID_DISK. The caller owns the resulting list and releases it with
 * RaidDiskListFree.
 */
#include "zelk_raid.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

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
    std::vector<std::string> found;
    if (ylib::raid::SysPathsMatching(pattern, found) != 0)
        return -1;
    RAID_DISK *head = nullptr;
    for (const std::string &dir : found) {
        RAID_DISK *disk = nullptr;
        // A member that can't be read is left out and the rest are still listed, so success may
        // come with a short or even null list.
        if (RaidDiskCreate(dir.c_str(), &disk) != 0) {
            YLOG_DEBUG("Failed to create disk info from %s ,errno=0X%X", dir.c_str(),
                       YLIBCErrorGetCode());
            continue;
        }
        // Pushing at the head reverses the order of the found folders.
        RaidDiskListPush(&head, disk);
    }
    *ppHead = head;
    return 0;
}
