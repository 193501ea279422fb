// The port classification behind ZELKExternalDiskPortCheck: the cached port
// bitmasks and the disks the kernel lists behind port multipliers.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zelk_external_disk.h"

namespace ylib::port {

// The port class of a disk name without "/dev/" and partition number.
DISK_PORT_TYPE ExternalDiskPortTypeGet(const char *szName);

// Every disk the port multipliers list, each name followed by one blank,
// into the buffer; with blOpenTest only those that open for reading and
// writing. 0 when at least one was added; -1 (also when the buffer is too
// small).
int PortMultiplierDevListGet(bool blOpenTest, char *szBuf, std::size_t cbBuf);

// Whether the blank-separated list holds the name as a whole item.
bool ListHoldsName(std::string_view list, std::string_view name);

// The disks of a port type under /sys/block, in glob order, appended to
// names. 0 (also when none matched); -1 (logged: unknown type, glob out of
// memory or read error).
int PortDisksFind(int portType, std::vector<std::string> &names);

// The first token of a hot-plug table line (separators blank, "=", tab,
// newline); empty when the line holds none.
std::string_view TableLineName(std::string_view line);

// Hands the first token of each line of a hot-plug table to fn, which
// answers false to stop. kMissing when the table cannot be opened,
// kReadError when reading failed before its end.
enum class TableWalk { kMissing, kDone, kStopped, kReadError };
TableWalk TableNamesWalk(const char *szTable, const std::function<bool(std::string_view)> &fn);

// Whether the device field names the disk itself or one of its partitions:
// "/dev/" and the name followed by nothing or by digits only (sdf is not
// /dev/sdfa1). With a match, *pPartNum is the partition number, -1 for the
// whole disk.
bool DeviceIsDiskOrPart(std::string_view device, std::string_view name, int *pPartNum);

} // namespace ylib::port
