/*
 * Erases the RAID superblock of one partition with "mdadm --zero-superblock". The path must be a
 * device path of at most 100 characters, the same limit RaidSuperblockRead sets.
 */
#include "zelk_raid.h"

#include <cstring>

#include "core/internal/log.h"
#include "storage/internal/tool_run.h"

extern "C" int RaidZeroSuperblock(const char *szPartPath)
{
    if (szPartPath == nullptr || !ylib::tool::IsDevicePath(szPartPath) ||
        std::strlen(szPartPath) > 100) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (ylib::tool::Run({ZELK_MDADM, "--zero-superblock", szPartPath}) != 0) {
        YLOG_ERR("Failed to zero RAID superblock '%s'", szPartPath);
        return -1;
    }
    return 0;
}
