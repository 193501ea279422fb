#include "accounts/internal/group_db_internal.h"

#include <unistd.h>

namespace zelk::group {

void RemoveGroupTableFiles(const std::string &base)
{
    for (const auto &t : kGroupTables)
        unlink((base + t.suffix).c_str());
}

}  // namespace zelk::group
