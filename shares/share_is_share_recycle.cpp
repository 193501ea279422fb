#include <cstring>
#include <string_view>
#include <vector>

#include "core/internal/log.h"
#include "shares/share_db.h"
#include "zelk_share.h"

namespace {

constexpr std::string_view kRecycleFolder = "#recycle";

// The first components of a path below its share ("a/b/c" gives a, b, c).
std::vector<std::string_view> recycle_components(std::string_view rest, size_t max)
{
    std::vector<std::string_view> parts;
    while (!rest.empty() && parts.size() < max) {
        const size_t slash = rest.find('/');
        parts.push_back(rest.substr(0, slash));
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return parts;
}

}  // namespace

extern "C" int ZELKShareIsShareRecycle(const char *szPath)
{
    if (szPath == nullptr || szPath[0] != '/' || std::strlen(szPath) < 2) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    PZELKSHARE share = nullptr;
    if (ZELKShareGetByAttrStr(szPath, ZELK_SHARE_ATTR_PATH, &share) != 0) {
        ZELKShareFree(share);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    const zelk::share::ShareBlock owner(share);
    std::string_view rest(szPath);
    rest.remove_prefix(std::strlen(share->szPath));
    if (!rest.empty() && rest[0] == '/')
        rest.remove_prefix(1);
    const auto parts = recycle_components(rest, 4);
    if (!parts.empty() && parts[0] == kRecycleFolder)
        return 1;
    if (std::strncmp(share->szName, "homes", 5) != 0)
        return 0;
    // The homes share keeps a bin in each user's folder; domain users' folders
    // lie two levels further down, below "@DH-<domain>".
    if (!parts.empty() && parts[0].starts_with("@DH-"))
        return parts.size() >= 4 && parts[3] == kRecycleFolder ? 1 : 0;
    return parts.size() >= 2 && parts[1] == kRecycleFolder ? 1 : 0;
}
