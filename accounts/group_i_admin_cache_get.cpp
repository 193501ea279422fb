#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "accounts/internal/admin_cache.h"
#include "core/internal/conf_line.h"
#include "core/internal/conf_rewrite.h"
#include "core/internal/fd.h"
#include "core/internal/shared_folder.h"
#include "zelk_group.h"

namespace {

// The user's value in the cache, read through the descriptor that was
// checked: only a private file of root's is believed.
bool AdminCacheValue(const char *szUser, std::string &value)
{
    ylib::UniqueFd fd = ylib::shared::OpenOwn(zelk::group::kAdminCache, O_RDONLY);
    if (!fd.Valid())
        return false;
    ylib::UniqueFile fp(fdopen(fd.Get(), "r"));
    if (!fp)
        return false;
    fd.Release();
    const std::string_view key(szUser);
    ylib::conf::LineReader lines(fp.Get());
    std::string scratch;
    while (lines.NextContaining(key)) {
        ylib::conf::KeyLine kl;
        if (!ylib::conf::KeyMatches(lines.Text(), key, scratch, &kl))
            continue;
        ylib::conf::TrimInto(kl.Value(), value);
        // The answers are short: a longer value was never written by us.
        return !lines.Failed() && !value.empty() && value.size() < 128;
    }
    return false;
}

}  // namespace

extern "C" int GROUPIAdminCacheGet(const char *szUser)
{
    if (szUser == nullptr || !zelk::group::AdminCacheableName(szUser))
        return -1;
    std::string value;
    if (!AdminCacheValue(szUser, value))
        return -1;
    const size_t comma = value.find(',');
    if (comma == std::string::npos)
        return -1;
    const long long at = std::strtoll(value.c_str() + comma + 1, nullptr, 10);
    const time_t now = time(nullptr);
    if (now == static_cast<time_t>(-1) || now > at + zelk::group::kAdminCacheLife)
        return -1;
    return value[0] == '1' ? 1 : 0;
}
