#include "shares/internal/share_support.h"

#include <array>
#include <cstring>

#include "core/internal/error_keep.h"
#include "ylib_file.h"
#include "ylib_info.h"

namespace zelk::share_support {

namespace {

constexpr std::array<const char *, 6> kShareSupportKeys = {
    "supportweb", "supportmediaservice", "supportitunes", "supportphoto", "netbkp", "supportsurveillance"};

// -1 not read yet, else the kept answer.
std::array<int, 6> gShareSupportAnswers = {-1, -1, -1, -1, -1, -1};

} // namespace

bool Yes(Key key)
{
    const auto idx = static_cast<std::size_t>(key);
    if (gShareSupportAnswers[idx] < 0) {
        // A missing key or file is simply "no"; the caller's error state stays.
        ylib::ErrorStateKeeper keep;
        char szValue[8] = {};
        YLIBCFileGetKeyValue(YLIB_INFO_DEFAULTS_CONF, kShareSupportKeys[idx], szValue, sizeof szValue, 0);
        gShareSupportAnswers[idx] = std::strcmp(szValue, "yes") == 0 ? 1 : 0;
    }
    return gShareSupportAnswers[idx] == 1;
}

} // namespace zelk::share_support
