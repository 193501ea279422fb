#include "shares/volume_path.h"

namespace zelk::share {

bool IsNormalVolumePath(std::string_view path)
{
    constexpr std::string_view kVolume = "/volume";
    if (!path.starts_with(kVolume))
        return false;
    std::string_view rest = path.substr(1);
    int components = 0;
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (part.empty() || part == "." || part == "..")
            return false;
        // The volume itself: "/volume" alone names no volume.
        if (components == 0 && part.size() == kVolume.size() - 1)
            return false;
        ++components;
        if (slash == std::string_view::npos)
            break;
        rest = rest.substr(slash + 1);
    }
    return components >= 2;
}

}  // namespace zelk::share
