// Comparing flash images and other large byte strings in a way a failing
// test can show: not the megabytes themselves, only where they part.
#pragma once

#include <string>
#include <string_view>

namespace ylib_testing {

// "" when equal; else both sizes and the offset of the first byte that
// differs ("sizes 8192/8192, first difference at byte 17").
std::string firstDifference(std::string_view got, std::string_view want);

} // namespace ylib_testing
