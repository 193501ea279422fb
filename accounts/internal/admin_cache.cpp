/*
 * Refuses names that would break the cache's line format; an empty name is refused too.
 */
#include "accounts/internal/admin_cache.h"

namespace zelk::group {

bool AdminCacheableName(std::string_view name)
{
    if (name.empty() || name.front() == '#' || name.front() == ';')
        return false;
    return name.find_first_of("=\r\n") == std::string_view::npos;
}

}  // namespace zelk::group
