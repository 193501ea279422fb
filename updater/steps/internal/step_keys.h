// Key reads and writes of "/etc/zelkinfo.conf" as the steps make them.
#pragma once

namespace updt::steps {

// The line format of keys the steps write into "/etc/zelkinfo.conf".
inline constexpr const char *kInfoFormat = "%s=\"%s\"\n";

}  // namespace updt::steps
