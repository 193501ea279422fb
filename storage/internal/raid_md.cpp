/*
 * Asks the md driver about arrays through ioctl, /proc and sysfs and turns the answers into the
 * library's levels, states and sizes. The ioctl readers work on a descriptor the caller has opened
 * and return 0, or -1 with the library error set. They report ENODEV as YLIB_ERR_MISSING, one of
 * the codes RaidInfoEnumByPath passes over instead of giving up its list. RaidDecideStatus judges
 * figures already read and touches no device.
 */
#include "storage/internal/raid_md.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <glob.h>
#include <linux/fs.h>
#include <linux/major.h>
#include <linux/raid/md_u.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

#include "core/internal/fd.h"
#include "core/internal/log.h"

namespace ylib::raid {

int SysPathsMatching(const char *pattern, std::vector<std::string> &paths)
{
    glob_t found {};
    const int rc = ::glob(pattern, 0, nullptr, &found);
    // No match is a success that leaves paths empty; other glob failures leave paths as it was.
    if (rc != 0 && rc != GLOB_NOMATCH) {
        globfree(&found);
        YLOG_DEBUG("failed to glob '%s', errno=%m", pattern);
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        return -1;
    }
    // The strings are copied here because globfree releases the ones glob made.
    paths.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
    globfree(&found);
    return 0;
}
namespace {

// A failed request: ENODEV marks an array that is not active and is no
// failure worth a log line.
int MdRequestFailed(const char *what)
{
    // Reads the errno of the caller's ioctl, so no other call may come between the two.
    if (errno == ENODEV) {
        YLIB_SET_ERR(YLIB_ERR_MISSING);
        return -1;
    }
    YLOG_DEBUG("Failed to ioctl for %s, errno=%m", what);
    YLIB_SET_ERR(YLIB_ERR_GENERIC);
    return -1;
}

// The words of "/proc/devices" as the configuration word reader splits them.
std::vector<std::string> ConfWordRead(const std::string &text)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    auto flush = [&] {
        // inWord decides, not the length of the word, so a quoted empty text still counts as a
        // word.
        if (inWord) {
            if (word == "auto-read-only)")
                word = "(auto-read-only)";
            words.push_back(word);
        }
        word.clear();
        inWord = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Inside quotes blanks and '#' are plain characters. A quote that is never closed runs to
        // the end of the text.
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            else
                word += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            flush();
            continue;
        }
        if (c == '#') {
            flush();
            // Stops on the newline, which the loop's own step then passes; "a#b" gives just "a".
            while (i < text.size() && text[i] != '\n')
                ++i;
            continue;
        }
        // Splits a bracket written directly against the word: "active(read-only)" becomes "active"
        // and "(read-only)".
        if (c == '(' && word == "active") {
            flush();
        }
        word += c;
        inWord = true;
    }
    // The last word may have no blank behind it.
    flush();
    return words;
}

} // namespace

std::optional<int> MdNumberOf(std::string_view path)
{
    constexpr std::string_view prefix = "/dev/md";
    // At most nine digits are let through, so the number fits an int.
    if (path.substr(0, prefix.size()) != prefix || path.size() == prefix.size() ||
        path.size() > prefix.size() + 9)
        return std::nullopt;
    const std::string_view digits = path.substr(prefix.size());
    int n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // from_chars stops at the first character that is no digit without reporting an error, so the
    // end is compared as well: "/dev/md2" gives 2, "/dev/md2p1" nothing. It also accepts a minus
    // sign, hence the test for negative numbers.
    if (ec != std::errc() || end != digits.data() + digits.size() || n < 0)
        return std::nullopt;
    return n;
}

int RaidIoctlInfo(int fd, mdu_array_info_s *info)
{
    if (info == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (::ioctl(fd, GET_ARRAY_INFO, info) != 0)
        return MdRequestFailed("array info");
    return 0;
}

int RaidIoctlSize(int fd, unsigned long long *bytes)
{
    if (bytes == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The ioctl fills a local of the 64-bit width it writes; the caller's variable stays untouched
    // on failure.
    std::uint64_t size = 0;
    if (::ioctl(fd, BLKGETSIZE64, &size) != 0)
        return MdRequestFailed("size");
    *bytes = size;
    return 0;
}

int RaidIoctlStatus(int fd, int *status)
{
    if (status == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::int32_t word = 0;
    if (::ioctl(fd, ZELK_MD_ARRAY_STATUS, &word) != 0)
        return MdRequestFailed("raid status");
    switch (word) {
    case 0:
        *status = ZELK_RAID_STATUS_NORMAL;
        return 0;
    case 1:
        *status = ZELK_RAID_STATUS_DEGRADED;
        return 0;
    case 2:
        *status = ZELK_RAID_STATUS_CRASHED;
        return 0;
    default:
        YLOG_DEBUG("unknown raid status, status=%d", word);
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        return -1;
    }
}

int RaidRebuildStatusGet(int fd, RAID_REBUILD *rebuild)
{
    if (fd < 0 || rebuild == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    *rebuild = RAID_REBUILD{};
    std::uint64_t words[3] = {0, 0, 0};
    if (::ioctl(fd, ZELK_MD_SYNC_STATUS, words) != 0) {
        if (errno == ENODEV) {
            YLIB_SET_ERR(YLIB_ERR_MISSING);
            return -1;
        }
        YLOG_DEBUG("Failed to ioctl for sync status, errno=%m");
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        return -1;
    }
    // No sync is under way: the cleared record is the answer, and the call succeeds.
    if (words[0] == 0)
        return 0;
    rebuild->done = words[1];
    rebuild->total = words[2];
    // A sync that has done nothing yet counts as waiting: the words 1, 0, 1000 give waiting, 1,
    // 250, 1000 give running.
    rebuild->state = words[1] != 0 ? ZELK_RAID_REBUILD_RUNNING : ZELK_RAID_REBUILD_WAITING;
    return 0;
}

int RaidLevelBitGet(int level)
{
    switch (level) {
    case 0:
        return ZELK_RAID_LEVEL_0;
    case 1:
        return ZELK_RAID_LEVEL_1;
    case 5:
        return ZELK_RAID_LEVEL_5;
    case 6:
        return ZELK_RAID_LEVEL_6;
    case 10:
        return ZELK_RAID_LEVEL_10;
    // md numbers the linear mode -1.
    case -1:
        return ZELK_RAID_LEVEL_LINEAR;
    default:
        YLOG_DEBUG("Not supported RAID level: %d", level);
        return 0;
    }
}

// How many members the level can lose, or -1 for an unknown level bit.
int RaidParityDiskCount(int levelBit, int raidDisks)
{
    switch (levelBit) {
    case ZELK_RAID_LEVEL_0:
    case ZELK_RAID_LEVEL_LINEAR:
        return 0;
    // One copy is enough: a mirror of 4 disks can lose 3.
    case ZELK_RAID_LEVEL_1:
        return raidDisks - 1;
    case ZELK_RAID_LEVEL_5:
        return 1;
    case ZELK_RAID_LEVEL_6:
        return 2;
    case ZELK_RAID_LEVEL_10:
        // Half of the disks, rounded down: 4 gives 2, 5 also gives 2.
        return raidDisks / 2;
    default:
        YLOG_ERR("bad parameters: unknown raid level='%d'", levelBit);
        return -1;
    }
}

int RaidDecideStatus(const mdu_array_info_s &info, const RAID_DISK *members, int *status)
{
    int all = 0, inSync = 0, inError = 0;
    for (const RAID_DISK *d = members; d != nullptr; d = d->next) {
        ++all;
        if (d->status == ZELK_RAID_DISK_IN_SYNC)
            ++inSync;
        if (d->status == ZELK_RAID_DISK_ERROR)
            ++inError;
    }
    int levelBit = 0;
    // An unknown level ends here with *status unwritten, before its bit could reach the parity
    // count.
    switch (info.level) {
    case 0: case 1: case 5: case 6: case 10: case -1:
        levelBit = RaidLevelBitGet(info.level);
        break;
    default:
        YLOG_ERR("unknown raid level: %d", info.level);
        return -1;
    }
    // Measured against the array's nominal disk count, so a member absent from the list counts as
    // missing. More members in sync than that make it negative, which is why the test below is <=
    // 0.
    const int missing = info.raid_disks - inSync;
    const int lossable = RaidParityDiskCount(levelBit, info.raid_disks);
    // An empty list or a single member in error decides before the counts are compared. Otherwise
    // a RAID 5 of 4 disks with 3 in sync misses 1 and may lose 1, so it is degraded; with 2 in
    // sync it misses 2 and is crashed.
    if (all == 0 || inError > 0)
        *status = ZELK_RAID_STATUS_CRASHED;
    else if (missing <= 0)
        *status = ZELK_RAID_STATUS_NORMAL;
    else if (lossable >= missing)
        *status = ZELK_RAID_STATUS_DEGRADED;
    else
        *status = ZELK_RAID_STATUS_CRASHED;
    return 0;
}

int MdpMajorGet()
{
    static int kept = -1;
    // A number once found is kept for the life of the process; a failed search is not, so the next
    // call reads the file again.
    if (kept != -1)
        return kept;
    UniqueFile fp(std::fopen("/proc/devices", "re"));
    if (!fp)
        return -1;
    std::string text;
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, fp.Get())) > 0)
        text.append(chunk, got);
    const std::vector<std::string> words = ConfWordRead(text);
    bool inBlock = false;
    int lastNumber = -1;
    // Each line of the file gives the number before the name, so the last number seen belongs to
    // the name that follows: "254 mdp" gives 254. Only names after "Block devices:" count, because
    // character devices are numbered separately.
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string &w = words[i];
        if (w == "devices:" && i > 0 && words[i - 1] == "Block")
            inBlock = true;
        else if (!w.empty() && w[0] >= '0' && w[0] <= '9')
            lastNumber = std::atoi(w.c_str());
        else if (inBlock && w == "mdp") {
            kept = lastNumber;
            return kept;
        }
    }
    return -1;
}

// The size in 512-byte sectors, or 0 when any step fails.
unsigned long long RaidComponentSizeGet(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return 0;
    const unsigned int maj = major(st.st_rdev);
    const unsigned int min = minor(st.st_rdev);
    char path[128];
    const int mdp = MdpMajorGet();
    // A partitionable array takes 64 minors, so the shift gives its number: minor 128 is md_d2.
    // Other arrays use the minor as it is.
    if (mdp >= 0 && maj == static_cast<unsigned int>(mdp))
        std::snprintf(path, sizeof path, "/sys/block/md_d%u/md/component_size", min >> 6);
    else
        std::snprintf(path, sizeof path, "/sys/block/md%u/md/component_size", min);
    UniqueFd in(::open(path, O_RDONLY | O_CLOEXEC));
    if (!in.Valid())
        return 0;
    char text[50];
    const ssize_t n = ::read(in.Get(), text, sizeof text);
    // A full buffer may hold a cut number and has no room for the NUL, so it is refused.
    if (n <= 0 || n == static_cast<ssize_t>(sizeof text))
        return 0;
    text[n] = '\0';
    // The kernel gives component_size in KiB; doubling turns 1000 KiB into 2000 sectors.
    return std::strtoull(text, nullptr, 10) * 2;
}

unsigned long long RaidMemberSizeGet(int levelBit, unsigned long long kib)
{
    // Members of these levels need not share one size, so none is given.
    if (levelBit == ZELK_RAID_LEVEL_0 || levelBit == ZELK_RAID_LEVEL_LINEAR)
        return 0;
    return kib * 1024;
}

// Adds to the list the caller passes in and returns how many arrays were added, which may be 0.
int RaidInfoEnumByPath(const YLIBSZLIST *paths, RAID_INFO_LIST **list)
{
    if (paths == nullptr || list == nullptr) {
        YLOG_DEBUG("Bad parameters");
        return -1;
    }
    int added = 0;
    for (int i = 0; i < paths->nItem; ++i) {
        const char *path = YLIBCSzListGet(paths, i);
        RAID_INFO *raid = nullptr;
        bool unknownLevel = false;
        const int got = RaidInfoRead(path, &raid, &unknownLevel);
        if (got == 0)
            continue;
        // Tested before the error code, so one array of an unknown level does not cost the caller
        // the whole list.
        if (got < 0 && unknownLevel) {
            YLOG_DEBUG("RAID %s of an unknown level left out", path);
            continue;
        }
        if (got < 0) {
            const int code = YLIBCErrorGetCode();
            // An array that is gone or not active is left out, and the walk goes on.
            if (code == YLIB_ERR_NO_DIR || code == YLIB_ERR_OPEN || code == YLIB_ERR_MISSING) {
                YLOG_DEBUG("RAID not exist %s", path);
                continue;
            }
            YLOG_DEBUG("Failed to get RAID information %s, errno=0X%X", path, code);
            // Any other failure frees the whole list, including nodes it held before the call, so
            // the caller must keep no pointers into it.
            ZELKRaidListFree(*list);
            *list = nullptr;
            return -1;
        }
        // Once pushed, the record belongs to the list; when the push fails it is freed here and
        // not counted.
        if (ZELKRaidListPush(list, raid) != 0) {
            ZELKRaidInfoFree(raid);
            continue;
        }
        ++added;
    }
    return added;
}

} // namespace ylib::raid
