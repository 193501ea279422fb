// The answer cache of the administrator tests for domain and LDAP users:
// "/tmp/current.admins", lines "user=answer,time".
#pragma once

#include <string_view>

namespace zelk::group {

inline constexpr const char *kAdminCache = "/tmp/current.admins";
// Seconds an answer stays valid.
inline constexpr long long kAdminCacheLife = 3600;

// A name that the cache can hold as a key of its own: nothing that would
// make another key or line ("=", CR, LF) or a comment ("#", ";" first).
bool AdminCacheableName(std::string_view name);

}  // namespace zelk::group
