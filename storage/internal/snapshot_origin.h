// The device-mapper side of the snapshot origin: the target's name and
// device path of a volume, the device's size in sectors, and dmsetup runs.
// dmsetup is started directly ("/sbin/dmsetup" with separate arguments, the
// target table on its standard input, both output streams on /dev/null);
// only its exit status counts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ylib::snaporigin {

// "vol<N>-origin" of "/volume<N>" with N above 0 and digits only after
// "/volume"; nullopt otherwise.
std::optional<std::string> TargetName(const char *volumePath);
// "/dev/mapper/<target name>".
std::optional<std::string> TargetPath(const char *volumePath);

// Sectors of 512 bytes: BLKGETSIZE64 shifted, or BLKGETSIZE when that
// answers 0; 0 when the device cannot be opened or neither request answers.
std::uint64_t Sectors(const char *device);

// "0 <sectors> snapshot-origin <device>\n".
std::string Table(std::uint64_t sectors, const char *device);

// dmsetup with these arguments (and the table on standard input when
// given). true for exit status 0.
bool Dmsetup(const std::vector<std::string> &args, const std::string *table = nullptr);

// The command for log lines.
std::string CommandText(const std::vector<std::string> &args, const std::string *table);

// Creates the target of the volume over the device; the target device path
// on success.
std::optional<std::string> DmCreate(const char *device, const char *volumePath);
// Removes the target, only when layerPath is the volume's target device path.
bool DmRemove(const char *volumePath, const char *layerPath);

} // namespace ylib::snaporigin
