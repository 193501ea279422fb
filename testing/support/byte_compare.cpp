/*
 * Finds where two byte strings part: "abc" against "abd" gives offset 2, and so does "ab" against
 * "abc", the shorter size.
 */
#include "testing/support/byte_compare.h"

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

} // namespace ylib_testing
