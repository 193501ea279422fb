/*
 * Reads the RAID superblock of a partition by running "mdadm -E" and parsing its listing.
 * RaidSuperblockRead feeds the lines to RaidSuperblockField, which stores the keys it knows and
 * ignores the others. How the tool ended is judged after the last line, because an empty listing
 * alone doesn't prove that there is no superblock. ZELKRaidSuperblockGet is the same call without
 * the tool-failure flag.
 */
#include "zelk_raid.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/internal/log.h"
#include "core/internal/program_reader.h"
#include "storage/internal/raid_md.h"
#include "storage/internal/tool_run.h"

namespace {

// One "key : value" line of the listing. false on a malformed value.
bool RaidSuperblockField(const std::string &key, const std::string &value, RAID_SUPERBLOCK *sb)
{
    if (key == "Version") {
        // The minor number ends at the next character that isn't a digit: "0.90.00" gives 0 and
        // 90, "1.2" gives 1 and 2.
        const std::size_t point = value.find('.');
        if (point == std::string::npos) {
            YLOG_ERR("bad version format: '%s'.", value.c_str());
            return false;
        }
        sb->major = std::atoi(value.substr(0, point).c_str());
        sb->minor = std::atoi(value.c_str() + point + 1);
    } else if (key == "Array UUID" || key == "UUID") {
        // "<uuid> (local to host ...)": the remark and the blank before it go.
        std::string uuid = value;
        const std::size_t paren = uuid.find('(');
        if (paren != std::string::npos)
            uuid.resize(paren > 0 ? paren - 1 : 0);
        std::snprintf(sb->szUUID, sizeof sb->szUUID, "%s", uuid.c_str());
    } else if (key == "Raid Devices") {
        sb->raidDevices = std::atoi(value.c_str());
    } else if (key == "Raid Level") {
        sb->levelBit = RaidLevelTextToBit(value.c_str());
    } else if (key == "Name" || key == "Preferred Minor") {
        // "Name" may carry a host before the number and "Preferred Minor" is the number alone:
        // "myhost:2" gives /dev/md2, and "0" gives /dev/md0.
        const std::size_t colon = value.rfind(':');
        const char *number = value.c_str() + (colon == std::string::npos ? 0 : colon + 1);
        std::snprintf(sb->szMdPath, sizeof sb->szMdPath, "/dev/md%d", std::atoi(number));
    } else if (key == "Device Role") {
        // The role is the number after the prefix, so "Active device 1" gives 1; a spare is stored
        // as -1.
        constexpr std::string_view active = "Active device ";
        if (value.compare(0, active.size(), active) == 0) {
            sb->deviceRole = std::atoi(value.c_str() + active.size());
        } else if (value.compare(0, 5, "spare") == 0) {
            sb->deviceRole = -1;
        } else {
            YLOG_ERR("bad device order format: '%s'.", value.c_str());
            return false;
        }
    } else if (key == "Events") {
        sb->events = std::atoi(value.c_str());
    }
    return true;
}

} // namespace

namespace ylib::raid {

// Returns 1 when a listing was read, 0 without a superblock and -1 on an error. *toolFailed is set
// only when mdadm didn't start or didn't end well, not for a bad argument or a malformed value.
// Fields absent from the listing keep what *pSb held, so callers pass it zeroed.
int RaidSuperblockRead(const char *szPartPath, RAID_SUPERBLOCK *pSb, bool *toolFailed)
{
    *toolFailed = false;
    if (szPartPath == nullptr || pSb == nullptr) {
        YLOG_ERR("Bad parameters");
        return -1;
    }
    if (!ylib::tool::IsDevicePath(szPartPath) || std::strlen(szPartPath) > 100) {
        YLOG_ERR("Bad parameters: '%s'", szPartPath);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::child::ProgramReader mdadm({ZELK_MDADM, "-E", szPartPath});
    if (mdadm.Stream() == nullptr) {
        YLOG_ERR("Failed to popen cmd = '%s -E %s', errno=%m.", ZELK_MDADM, szPartPath);
        *toolFailed = true;
        return -1;
    }
    bool any = false;
    bool whole = true;
    std::string line;
    while (mdadm.ReadLine(line, 1024)) {
        any = true;
        const std::size_t newline = line.rfind('\n');
        // A last line without its end: the listing stopped part-way.
        whole = newline != std::string::npos;
        if (whole)
            line.resize(newline);
        // Splitting at the first colon keeps the colons inside a value: "UUID : 1a:2b" gives
        // "1a:2b". Of the lines without a colon only one starting with "this" counts, and its
        // first number is the role: "this 2 8 33" gives 2.
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            const std::string key(ylib::tool::TrimBlanks(std::string_view(line).substr(0, colon)));
            const std::string value(
                ylib::tool::TrimBlanks(std::string_view(line).substr(colon + 1)));
            if (!RaidSuperblockField(key, value, pSb))
                return -1;
        } else if (line.compare(0, 4, "this") == 0) {
            pSb->deviceRole =
                std::atoi(std::string(ylib::tool::TrimBlanks(std::string_view(line).substr(4))).c_str());
        }
    }
    // mdadm says "no superblock" by status 1 and silence; any other end
    // (killed, another status, a cut listing) says nothing of the disk,
    // and a caller must not take it for a disk without an array.
    const int status = mdadm.Close();
    // Status 1 after some output is not this case and falls through to the failure below.
    if (status == 1 && !any)
        return 0;
    if (status != 0 || !whole || mdadm.Cut()) {
        YLOG_ERR("'%s -E %s' did not end well (status %d%s)", ZELK_MDADM, szPartPath, status,
                 whole && !mdadm.Cut() ? "" : ", listing cut");
        YLIB_SET_ERR(YLIB_ERR_READ);
        *toolFailed = true;
        return -1;
    }
    return any ? 1 : 0;
}

} // namespace ylib::raid

extern "C" int ZELKRaidSuperblockGet(const char *szPartPath, RAID_SUPERBLOCK *pSb)
{
    bool toolFailed = false;
    return ylib::raid::RaidSuperblockRead(szPartPath, pSb, &toolFailed);
}
