// The progress-file name of a device, shared by the progress readers.
#pragma once

#include <optional>
#include <string>

#include "core/internal/fd.h"

namespace ylib::progress {

// prefix followed by the device's suffix ("/tmp/mkfs.progress." and md2);
// nothing when the device has none or the name would not fit in 256 bytes.
std::optional<std::string> ProgressFileOf(const char *prefix, const char *szDevPath);

// The progress file opened for reading. It lies in /tmp: only a regular
// file of root's that others cannot write counts (a link is not followed, a
// FIFO not waited on, another user's file not believed); anything else is
// as good as missing (no stream, errno ENOENT).
UniqueFile OpenProgressFile(const std::string &path);

// Its first line, at most maxChars characters; nothing when there is none.
std::optional<std::string> ProgressFirstLine(const std::string &path, std::size_t maxChars);

} // namespace ylib::progress
