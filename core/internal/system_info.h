// Reading one answer from the ".system_info" folder of a system root, shared
// by the endian and alignment readers.
#pragma once

#include <optional>
#include <string>

namespace ylib::sysinfo {

// The first line (at most 63 characters, without its newline) of
// "<root>/.system_info/<name>", or nothing after logging why. what names the
// answer in the log of a missing file ("endian", "alignment").
std::optional<std::string> ReadRootFile(const char *szRoot, const char *szName,
                                        const char *szWhat);

// true when the platform name begins with one of the entries.
bool PlatformIn(const char *szPlatform, const char *const *entries, std::size_t count);

} // namespace ylib::sysinfo
