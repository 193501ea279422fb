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

// The cache lies in a folder everyone can write: it is made by us, private
// to root, and written only while it still is ours alone.
bool AdminCacheReady()
{
    ylib::UniqueFd fd(open(zelk::group::kAdminCache,
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.Valid()) {
        if (errno != EEXIST) {
            YLOG_ERR("open(%s) failed, errno=%m", zelk::group::kAdminCache);
            return false;
        }
        fd.Reset(open(zelk::group::kAdminCache, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    }
    struct stat st {};
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0 || !ylib::PrivateRegularFile(st)) {
        YLOG_ERR("%s is not a private file of root's; answers are not cached.",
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
