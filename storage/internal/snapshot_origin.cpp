/*
 * Creates and removes the device-mapper target that stands for a volume's snapshot origin. The
 * volume path yields the target name, and both creation and removal derive that name anew, so they
 * agree without stored state. Creation sizes the device, builds a one-line table and feeds it to
 * dmsetup on standard input; removal passes the name alone.
 */
#include "storage/internal/snapshot_origin.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "storage/internal/tool_run.h"
#include "zelk_lvm.h"

namespace ylib::snaporigin {

std::optional<std::string> TargetName(const char *volumePath)
{
    constexpr std::string_view prefix = "/volume";
    if (volumePath == nullptr)
        return std::nullopt;
    const std::string_view path = volumePath;
    if (path.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    const std::string_view digits = path.substr(prefix.size());
    // Nine digits at most keep the number inside a 32-bit long, so strtol cannot overflow.
    if (digits.empty() || digits.size() > 9)
        return std::nullopt;
    for (const char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    const long number = std::strtol(std::string(digits).c_str(), nullptr, 10);
    // "/volume0" is refused here. Leading zeros vanish in the conversion: "/volume007" gives
    // "vol7-origin", the same target as "/volume7".
    if (number <= 0)
        return std::nullopt;
    return "vol" + std::to_string(number) + "-origin";
}

std::optional<std::string> TargetPath(const char *volumePath)
{
    std::optional<std::string> name = TargetName(volumePath);
    if (!name)
        return std::nullopt;
    return "/dev/mapper/" + *name;
}

std::uint64_t Sectors(const char *device)
{
    UniqueFd fd(::open(device, O_RDONLY | O_CLOEXEC));
    if (!fd.Valid())
        return 0;
    std::uint64_t bytes = 0;
    // Bytes become 512-byte sectors by the shift: 1073741824 >> 9 is 2097152. An answer of 0 bytes
    // falls through to the older request.
    if (::ioctl(fd.Get(), BLKGETSIZE64, &bytes) == 0 && bytes != 0)
        return bytes >> 9;
    // BLKGETSIZE fills an unsigned long and already counts 512-byte sectors, so nothing is
    // shifted.
    unsigned long sectors = 0;
    if (::ioctl(fd.Get(), BLKGETSIZE, &sectors) == 0)
        return sectors;
    return 0;
}

std::string Table(std::uint64_t sectors, const char *device)
{
    return "0 " + std::to_string(sectors) + " snapshot-origin " + device + "\n";
}

bool Dmsetup(const std::vector<std::string> &args, const std::string *table)
{
    std::vector<std::string> argv{ZELK_DMSETUP};
    argv.insert(argv.end(), args.begin(), args.end());
    const int rc = table != nullptr ? tool::RunWithInput(argv, *table) : tool::Run(argv);
    return rc == 0;
}

std::string CommandText(const std::vector<std::string> &args, const std::string *table)
{
    std::string text;
    // The table is cut at its line break to keep the logged command on one line. This text is for
    // reading only; Dmsetup passes separate arguments and runs no echo.
    if (table != nullptr)
        text = "echo " + table->substr(0, table->find('\n')) + " | ";
    text += ZELK_DMSETUP;
    for (const std::string &a : args)
        text += " " + a;
    return text;
}

std::optional<std::string> DmCreate(const char *device, const char *volumePath)
{
    std::optional<std::string> name = TargetName(volumePath);
    if (device == nullptr || !name)
        return std::nullopt;
    // The device goes into the table line: a path with a blank or a line
    // break would change the table.
    if (!tool::IsDevicePath(device)) {
        YLOG_ERR("Bad device path [%s]", device);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return std::nullopt;
    }
    // The table maps the whole device from sector 0; for 1 GiB the line starts "0 2097152
    // snapshot-origin".
    const std::string table = Table(Sectors(device), device);
    const std::vector<std::string> args{"create", *name};
    if (!Dmsetup(args, &table)) {
        YLOG_ERR("Creating snapshot-origin of [%s] is failed\n", CommandText(args, &table).c_str());
        return std::nullopt;
    }
    return "/dev/mapper/" + *name;
}

bool DmRemove(const char *volumePath, const char *layerPath)
{
    std::optional<std::string> name = TargetName(volumePath);
    if (layerPath == nullptr || !name)
        return false;
    // Only the volume's own target: a stored path that names another device
    // is never removed in its place.
    if ("/dev/mapper/" + *name != layerPath)
        return false;
    return Dmsetup({"remove", *name});
}

} // namespace ylib::snaporigin
