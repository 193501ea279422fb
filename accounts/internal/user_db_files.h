// The six files of a database base.
#pragma once

#include <string>

namespace zelk::user {

// Removes the six table files of a temporary base (a failed build).
void RemoveTableFiles(const std::string &base);

}  // namespace zelk::user
