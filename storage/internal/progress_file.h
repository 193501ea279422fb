// The progress-file name of a device, shared by the progress readers.
#pragma once

#include <optional>
#include <string>

namespace ylib::progress {

// prefix followed by the device's suffix ("/tmp/mkfs.progress." and md2);
// nothing when the device has none or the name would not fit in 256 bytes.
std::optional<std::string> ProgressFileOf(const char *prefix, const char *szDevPath);

} // namespace ylib::progress
