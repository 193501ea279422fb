/*
 * Classifies disks by the port they hang on and reads the tables that name them. Port masks from a
 * configuration file are kept in one process-wide record, and a disk's letter picks the bit to
 * test in them; a disk on an eSATA bit is then looked up in the list gathered from the SCSI host
 * entries to tell a port multiplier from a plain port. The search by type globs /sys/block and
 * keeps the names whose port check gives the wanted type. The table walk and the device match
 * stand apart from the masks and work on text alone.
 */
#include "storage/internal/disk_port.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <glob.h>
#include <string>

#include "core/internal/error_keep.h"
#include "core/internal/shared_folder.h"
#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "storage/internal/disk_io.h"
#include "storage/internal/postfix_files.h"
#include "ylib_error.h"
#include "ylib_file.h"

namespace ylib::port {
namespace {

// Bit n of a mask stands for the disk whose letter is n places after 'a': 0x5 covers sda and sdc.
// A mask left at 0 claims no disk.
struct PortMasks {
    uint64_t usb = 0;
    uint64_t esata = 0;
    uint64_t internal = 0;
    uint64_t cache = 0;
};

// Read once per process; read again as long as the USB mask is still 0.
PortMasks gPortMasks;

// A key's hexadecimal value; false when the key cannot be read.
bool ReadPortMask(const char *szKey, uint64_t &mask)
{
    // On failure mask is left untouched, so the caller's 0 stands for a key that is absent. Text
    // that does not start with a hexadecimal number also gives 0, but counts as read.
    char value[65] = "";
    if (YLIBCFileGetKeyValue(ZELK_PORT_CONF, szKey, value, sizeof value, 0) <= 0)
        return false;
    mask = std::strtoull(value, nullptr, 16);
    return true;
}

bool LoadPortMasks()
{
    // Filled locally and copied at the end, so a failed USB key leaves the process-wide masks as
    // they were.
    PortMasks masks;
    if (!ReadPortMask(ZELK_PORT_KEY_USB, masks.usb)) {
        YLOG_ERR("Get %s key from %s Error", ZELK_PORT_KEY_USB, ZELK_PORT_CONF);
        return false;
    }
    // The other three are optional.
    ReadPortMask(ZELK_PORT_KEY_ESATA, masks.esata);
    ReadPortMask(ZELK_PORT_KEY_INTERNAL, masks.internal);
    ReadPortMask(ZELK_PORT_KEY_CACHE, masks.cache);
    gPortMasks = masks;
    return true;
}

bool HoldsBit(uint64_t mask, int n) { return mask != 0 && (mask >> n & 1u) != 0; }

bool IsPmListed(const char *szName)
{
    // A list that cannot be built, or does not fit here, counts as not holding the name.
    char list[512];
    return PortMultiplierDevListGet(false, list, sizeof list) == 0 && ListHoldsName(list, szName);
}

bool OpensReadWrite(const std::string &name)
{
    UniqueFd fd(::open(("/dev/" + name).c_str(), O_RDWR | O_CLOEXEC));
    return fd.Valid();
}

} // namespace

bool ListHoldsName(std::string_view list, std::string_view name)
{
    // Two blanks in a row would make an empty item, which an empty name would match.
    if (name.empty())
        return false;
    for (std::size_t at = 0; at < list.size();) {
        // The last item may have no blank after it; min turns npos into the list's end. In "sda
        // sdb " the items end at 3 and 7, and the next start, 8, ends the loop.
        const std::size_t end = std::min(list.find(' ', at), list.size());
        if (list.substr(at, end - at) == name)
            return true;
        at = end + 1;
    }
    return false;
}

int PortMultiplierDevListGet(bool blOpenTest, char *szBuf, std::size_t cbBuf)
{
    if (!szBuf || cbBuf == 0)
        return -1;
    // From here on the buffer holds a terminated string whatever the result; -1 can also mean that
    // no disk was found.
    szBuf[0] = '\0';
    DIR *dir = ::opendir(ZELK_SCSI_HOST_DIR);
    if (dir == nullptr)
        return -1;
    std::size_t used = 0;
    bool added = false, overflow = false;
    while (const dirent *entry = ::readdir(dir)) {
        if (::fnmatch("host*", entry->d_name, 0) != 0)
            continue;
        const std::string info = std::string(ZELK_SCSI_HOST_DIR) + entry->d_name + "/zelk_pm_info";
        char value[256] = "";
        if (YLIBCFileGetKeyValue(info.c_str(), "zelk_device_list", value, sizeof value, 0) <= 0)
            continue;
        // "/dev/sda,/dev/sdb": names of letters, single commas between.
        const char *p = value;
        for (;;) {
            char name[256];
            int consumed = 0;
            // %n is not counted in sscanf's result, so 1 means a name was read. For
            // "/dev/sda,/dev/sdb" consumed is 8 and p then stands on the comma.
            if (std::sscanf(p, "/dev/%255[a-zA-Z]%n", name, &consumed) != 1)
                break;
            p += consumed;
            if (!blOpenTest || OpensReadWrite(name)) {
                const int n = std::snprintf(szBuf + used, cbBuf - used, "%s ", name);
                // snprintf returns the length it wanted, without the terminator. With 8 bytes,
                // "sda " uses 4; "sdb " wants 4 of the 4 left, which leaves no room for the
                // terminator, so it overflows.
                if (n < 0 || static_cast<std::size_t>(n) >= cbBuf - used) {
                    // Takes back the half-written name: the buffer keeps the whole names before
                    // it, though the result is -1.
                    szBuf[used] = '\0';
                    YLOG_ERR("Device list string overflow!!!");
                    overflow = true;
                    break;
                }
                used += static_cast<std::size_t>(n);
                added = true;
            }
            if (*p != ',')
                break;
            ++p;
        }
        // The break above leaves only the loop over names; this one ends the directory scan and
        // still reaches closedir.
        if (overflow)
            break;
    }
    ::closedir(dir);
    return added && !overflow ? 0 : -1;
}

DISK_PORT_TYPE ExternalDiskPortTypeGet(const char *szName)
{
    // Comes before any look at the name, so without a readable USB key even an "isd" disk is not
    // classified.
    if (gPortMasks.usb == 0 && !LoadPortMasks())
        return ZELK_PORT_NOT_CLASSIFIED;
    if (std::strncmp(szName, "isd", 3) == 0)
        return ZELK_PORT_ISD;
    if (std::strncmp(szName, "sd", 2) != 0) {
        YLOG_DEBUG("expected sdx or /dev/sdx, not %s, not match any port type", szName);
        return ZELK_PORT_NOT_CLASSIFIED;
    }
    // Only a letter names a bit; "sd" alone or "sd_" is on no port.
    if (szName[2] < 'a' || szName[2] > 'z')
        return ZELK_PORT_NONE;
    // For "sdc" n is 2, so the masks are tested for 0x4. The order of the tests decides when
    // several masks hold the bit: eSATA first, then internal, USB and cache.
    const int n = szName[2] - 'a';
    if (HoldsBit(gPortMasks.esata, n))
        return IsPmListed(szName) ? ZELK_PORT_ESATA_PM : ZELK_PORT_ESATA;
    if (HoldsBit(gPortMasks.internal, n))
        return ZELK_PORT_INTERNAL;
    if (HoldsBit(gPortMasks.usb, n))
        return ZELK_PORT_USB;
    if (HoldsBit(gPortMasks.cache, n))
        return ZELK_PORT_CACHE;
    return ZELK_PORT_NONE;
}

int PortDisksFind(int portType, std::vector<std::string> &names)
{
    const char *prefix = nullptr;
    bool wildcard = true;
    switch (portType) {
    case ZELK_PORT_INTERNAL:
    case ZELK_PORT_ESATA:
    case ZELK_PORT_ESATA_PM:
    case ZELK_PORT_USB:
    case ZELK_PORT_CACHE: prefix = "sd"; break;
    case ZELK_PORT_BOOT:
        prefix = "zelkboot";
        wildcard = false;
        break;
    case ZELK_PORT_ISD: prefix = "isd"; break;
    default: YLOG_ERR("disk port type doesn't exist"); return -1;
    }
    // "sd*" matches the disks of five port types alike, so the pattern only narrows the search and
    // the check in the loop below decides. The boot disk has one fixed name and needs no wildcard.
    const std::string pattern = std::string("/sys/block/") + prefix + (wildcard ? "*" : "");
    glob_t found {};
    const int rc = ::glob(pattern.c_str(), 0, nullptr, &found);
    // No match is an ordinary answer, kept apart from the two failures below, which are logged.
    if (rc == GLOB_NOMATCH) {
        ::globfree(&found);
        return 0;
    }
    if (rc == GLOB_NOSPACE) {
        ::globfree(&found);
        YLOG_ERR("out of memory to alloc glob function when looking for:%s", pattern.c_str());
        return -1;
    }
    if (rc != 0) {
        ::globfree(&found);
        YLOG_ERR("read error :%s", pattern.c_str());
        return -1;
    }
    for (std::size_t i = 0; i < found.gl_pathc; ++i) {
        // The view points into glob's own memory; the name is copied into a string because
        // globfree ends that memory.
        const std::string_view path(found.gl_pathv[i]);
        const std::size_t slash = path.rfind('/');
        const std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
        if (ZELKExternalDiskPortCheck(name.c_str()) == portType)
            names.push_back(name);
    }
    ::globfree(&found);
    return 0;
}

std::string_view TableLineName(std::string_view line)
{
    constexpr std::string_view kSeparators = " =\t\n";
    // Leading separators are skipped, so " sda=1\n" gives "sda". The result is a view into the
    // line and lives no longer than it.
    const std::size_t from = line.find_first_not_of(kSeparators);
    if (from == std::string_view::npos)
        return {};
    const std::size_t to = line.find_first_of(kSeparators, from);
    return line.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from);
}

namespace {

// The table's lines as getline hands them out, each with its newline.
TableWalk WalkTableText(std::string_view text, const std::function<bool(std::string_view)> &fn)
{
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        // The newline stays with its line; a last line without one takes all that is left, so the
        // text shrinks on every pass and the loop ends.
        const std::size_t length = newline == std::string_view::npos ? text.size() : newline + 1;
        if (!fn(TableLineName(text.substr(0, length))))
            return TableWalk::kStopped;
        text.remove_prefix(length);
    }
    return TableWalk::kDone;
}

} // namespace

TableWalk TableNamesWalk(const char *szTable, const std::function<bool(std::string_view)> &fn)
{
    // A listing walks the USB table once for the count of its disks, once
    // for their names and looks each disk up in it: one reading serves all,
    // and a missing table is looked for once. A table that cannot be read
    // for another reason is met below as without the cache.
    if (disk::DiskReadCache::Current() != nullptr) {
        // An earlier walk may have noted the table as missing; this answers without trying to open
        // it again.
        if (disk::KnownMissingFile(szTable))
            return TableWalk::kMissing;
        std::optional<std::string> own;
        const std::string *text = nullptr;
        int error = 0;
        {
            ErrorStateKeeper keep;
            text = HotplugTableText(szTable, own);
            // Copied while the keeper is still alive, since leaving the block may put an earlier
            // errno back.
            error = errno;
        }
        if (text != nullptr)
            return WalkTableText(*text, fn);
        // Only a table that does not exist is noted. Other errors fall through to the direct
        // reading, which finds its own result.
        if (error == ENOENT) {
            disk::NoteMissingFile(szTable);
            return TableWalk::kMissing;
        }
    }
    // The tables lie in /tmp: a FIFO there must not hold the caller up and
    // another user's table is not believed; either counts as missing.
    ylib::UniqueFd fd = ylib::shared::OpenOwn(szTable, O_RDONLY);
    UniqueFile file(fd.Valid() ? fdopen(fd.Get(), "r") : nullptr);
    if (!file)
        return TableWalk::kMissing;
    // The stream owns the descriptor once fdopen succeeds, so the guard must let go or it would be
    // closed twice. When fdopen fails the guard still closes it.
    fd.Release();
    // getline reuses and grows this one buffer, so the name handed to fn holds only during the
    // call; fn must copy what it wants to keep.
    char *line = nullptr;
    std::size_t lineSize = 0;
    ssize_t got;
    TableWalk result = TableWalk::kDone;
    while ((got = ::getline(&line, &lineSize, file.Get())) >= 0) {
        if (!fn(TableLineName(std::string_view(line, static_cast<std::size_t>(got))))) {
            result = TableWalk::kStopped;
            break;
        }
    }
    // getline gives -1 at the end and on an error alike; ferror tells them apart. A walk that fn
    // stopped stays kStopped.
    if (result == TableWalk::kDone && std::ferror(file.Get()))
        result = TableWalk::kReadError;
    std::free(line);
    return result;
}

bool DeviceIsDiskOrPart(std::string_view device, std::string_view name, int *pPartNum)
{
    constexpr std::string_view kDev = "/dev/";
    if (name.empty() || device.substr(0, kDev.size()) != kDev)
        return false;
    device.remove_prefix(kDev.size());
    if (device.substr(0, name.size()) != name)
        return false;
    // What follows the name decides: for "/dev/sda12", name "sda1" leaves "2" and matches as
    // partition 2, while name "sd" leaves "a12" and is refused. On refusal *pPartNum is not
    // written.
    const std::string_view rest = device.substr(name.size());
    if (rest.empty()) {
        *pPartNum = -1;
        return true;
    }
    // Nine digits give at most 999999999, which fits an int, so the sum below cannot overflow.
    if (rest.size() > 9 || rest.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    int n = 0;
    for (const char c : rest)
        n = n * 10 + (c - '0');
    *pPartNum = n;
    return true;
}

} // namespace ylib::port
