// Paths below a data volume that the file services may remove, rename,
// copy over or point a service link at. Such a path reaches "rm -Rf",
// rename() and link targets, so a prefix test alone is not enough:
// "/volume1/../etc" begins with "/volume" and yet names "/etc".
#pragma once

#include <string_view>

namespace zelk::share {

// true for a normalised path below a volume: "/volume" and more of that
// first component, then "/" and at least one component; no component is
// empty (no "//", no "/" at the end), "." or "..".
bool IsNormalVolumePath(std::string_view path);

}  // namespace zelk::share
