/*
 * Turns byte strings into short text for test messages: the place where two of them part, or their
 * hexadecimal digits.
 */
#include "testing/support/compare/byte_compare.h"

namespace ylib_testing {

std::string firstDifference(std::string_view got, std::string_view want)
{
    if (got == want)
        return "";
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    return "sizes " + std::to_string(got.size()) + "/" + std::to_string(want.size()) +
           ", first difference at byte " + std::to_string(i);
}

std::string hex(const void *data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    // Read as unsigned, so a byte such as 0xAF shifts to 10 and masks to 15, giving "af"; a
    // negative char would index before the table.
    const auto *bytes = static_cast<const unsigned char *>(data);
    std::string text;
    text.reserve(2 * size);
    for (size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    return text;
}

} // namespace ylib_testing
