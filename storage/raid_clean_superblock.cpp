/*
 * Walks /proc/partitions and wipes the RAID superblock from the sd devices whose array UUID equals
 * szUUID. A name cut from a line must pass IsPartitionName before it becomes a /dev path;
 * ZELKRaidSuperblockGet then reads its UUID and RaidZeroSuperblock clears a match. ZELKRaidRemove
 * calls this after the array is stopped, with a UUID it read beforehand.
 */
#include "zelk_raid.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "storage/internal/tool_run.h"

namespace {

// The kernel's partition name is letters and digits only; anything else in
// the list is not passed on to a tool.
bool IsPartitionName(std::string_view name)
{
    if (name.empty() || name.size() > 58)
        return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

} // namespace

extern "C" int ZELKRaidCleanSuperblock(const RAID_INFO *pRaid, const char *szUUID)
{
    if (pRaid == nullptr || szUUID == nullptr) {
        YLOG_ERR("Bad parameters");
        return -1;
    }
    const char partitions[] = "/proc/partitions";
    ylib::UniqueFile fp(std::fopen(partitions, "re"));
    if (!fp) {
        YLOG_ERR("Failed to do '%s'", partitions);
        return -1;
    }
    char buf[256];
    while (std::fgets(buf, sizeof buf, fp.Get()) != nullptr) {
        char *newline = std::strchr(buf, '\n');
        if (newline == nullptr)
            continue;
        *newline = '\0';
        // The name is the last column, so a line ending in "sda1" yields "sda1" from here on;
        // lines without "sd", the header among them, are passed over.
        const char *sd = std::strstr(buf, "sd");
        if (sd == nullptr)
            continue;
        const std::string_view name = ylib::tool::TrimBlanks(sd);
        if (!IsPartitionName(name)) {
            YLOG_ERR("Bad partition name in %s: '%s'", partitions, sd);
            continue;
        }
        const std::string path = "/dev/" + std::string(name);
        // Zeroed anew for each device, so a UUID left from the one before can't cause a match.
        RAID_SUPERBLOCK sb {};
        if (ZELKRaidSuperblockGet(path.c_str(), &sb) <= 0 || sb.szUUID[0] == '\0' ||
            std::strcmp(sb.szUUID, szUUID) != 0)
            continue;
        if (RaidZeroSuperblock(path.c_str()) != 0) {
            YLOG_ERR("Failed to clean suerblock of '%s'", path.c_str());
            break;
        }
        YLOG_ERR("[Info] Clean RAID superblock on '%s'", path.c_str());
    }
    return 0;
}
