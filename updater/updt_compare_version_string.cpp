#include <cstdlib>
#include <string>
#include <string_view>
#include <strings.h>

#include "updt_analysis.h"

namespace {

// One part of a version text; pre-release words sort below a release part
// of 0.
long PartValue(std::string_view part)
{
    const std::string text(part);
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value != 0) return value;
    if (strcasecmp(text.c_str(), "alpha") == 0) return -30;
    if (strcasecmp(text.c_str(), "beta") == 0) return -20;
    if (strcasecmp(text.c_str(), "rc") == 0) return -10;
    return 0;
}

// Takes the part in front of the next "." off the text; blMore tells that a
// "." followed it (the rest may still be empty).
std::string_view NextPart(std::string_view &text, bool &blMore)
{
    const auto dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    blMore = dot != std::string_view::npos;
    text = blMore ? text.substr(dot + 1) : std::string_view();
    return part;
}

} // namespace

// Texts of any length are compared whole: cutting them to a fixed buffer
// would make two different versions equal.
extern "C" int UPDTCompareVersionString(const char *szFirst, const char *szSecond)
{
    if (szFirst == nullptr || szSecond == nullptr) return 0;
    std::string_view first(szFirst), second(szSecond);
    if (first.empty() && !second.empty()) return -1;
    if (!first.empty() && second.empty()) return 1;

    bool blFirstMore = true, blSecondMore = true;
    while (blFirstMore && blSecondMore) {
        const long a = PartValue(NextPart(first, blFirstMore));
        const long b = PartValue(NextPart(second, blSecondMore));
        if (a != b) return a > b ? 1 : -1;
    }
    if (blFirstMore && !first.empty()) return 1;
    if (blSecondMore && !second.empty()) return -1;
    return 0;
}
