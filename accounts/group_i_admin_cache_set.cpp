#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "accounts/internal/admin_cache.h"
#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "core/internal/shared_folder.h"
#include "ylib_file.h"
#include "zelk_group.h"

namespace {

// The cache lies in a folder everyone can write: it is written only while
// it is a private file of ours, and anything else there (another user's
// file, a link) is replaced by an empty cache of ours.
bool AdminCacheReady()
{
    if (!ylib::shared::OpenOwnForWrite(zelk::group::kAdminCache, O_WRONLY, 0600).Valid()) {
        YLOG_ERR("%s cannot be made a private file of root's, errno=%m; answers are not cached.",
                 zelk::group::kAdminCache);
        return false;
    }
    return true;
}

}  // namespace

extern "C" void GROUPIAdminCacheSet(const char *szUser, int answer)
{
    if (szUser == nullptr || (answer != 0 && answer != 1) ||
        !zelk::group::AdminCacheableName(szUser))
        return;
    const time_t now = time(nullptr);
    if (now == static_cast<time_t>(-1) || !AdminCacheReady())
        return;
    char value[64];
    std::snprintf(value, sizeof value, "%d,%lld", answer, static_cast<long long>(now));
    if (YLIBCFileSetKeyValue(zelk::group::kAdminCache, szUser, value, nullptr) != 1)
        YLOG_ERR("YLIBCFileSetKeyValue(%s) failed [0x%04X]", szUser, YLIBCErrorGetCode());
}
