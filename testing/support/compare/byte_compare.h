// Comparing flash images and other large byte strings in a way a failing
// test can show: not the megabytes themselves, only where they part.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ylib_testing {

// "" when equal; else both sizes and the offset of the first byte that
// differs ("sizes 8192/8192, first difference at byte 17").
std::string firstDifference(std::string_view got, std::string_view want);

// Bytes as lower-case hexadecimal digits, two per byte.
std::string hex(const void *data, size_t size);
inline std::string hex(std::string_view bytes) { return hex(bytes.data(), bytes.size()); }

} // namespace ylib_testing
