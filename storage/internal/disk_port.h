// The port classification behind ZELKExternalDiskPortCheck: the cached port
// bitmasks and the disks the kernel lists behind port multipliers.
#pragma once

#include <cstddef>
#include <string_view>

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

} // namespace ylib::port
