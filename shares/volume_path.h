// Paths below a data volume that the file services may remove, rename,
// copy over or point a service link at. Such a path reaches "rm -Rf",
// rename() and link targets, so a prefix test alone is not enough:
// "/volume1/../etc" begins with "/volume" and yet names "/etc".
#pragma once

#include <string_view>

namespace zelk::share {

// true for a normalised path below a volume: "/volume" and more of that
// first component, then "/" and at least one component; no component is
// empty (no "//", no "/" at the end), "." or "..", and no character is a
// control character (a link target or a line of a configuration file
// ending in a newline names something else than the caller saw).
bool IsNormalVolumePath(std::string_view path);

// true for the folder of a share as it stands on its volume: a normalised
// path of exactly two components ("/volume1/docs"), where the volume and
// the folder, as far as they exist, are folders and not links. What is
// exported or served from such a path stays inside the share: a link put
// in a share's folder by one of its users is never the path itself, and
// only root can change the volume's own entries.
bool IsShareFolderPath(std::string_view path);

}  // namespace zelk::share
