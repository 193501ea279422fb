#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "core/internal/log.h"
#include "zelk_wins.h"

namespace {

constexpr const char kWebfmDir[] = "/tmp/webfm";
constexpr const char kDomainShareMark[] = "webfm.domain.validshare";

struct DirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};

}  // namespace

extern "C" int ZELKWinClearDomainShareCache(void)
{
    // Through the folder's own descriptor: a link put in place of the
    // folder, or of an entry, leads nowhere else.
    const int fd = open(kWebfmDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    if (!dir) {
        close(fd);
        return -1;
    }
    while (const dirent *entry = readdir(dir.get())) {
        if (std::strstr(entry->d_name, kDomainShareMark) == nullptr)
            continue;
        if (unlinkat(dirfd(dir.get()), entry->d_name, 0) != 0)
            YLOG_ERR("unlink(%s/%s) failed. errno=%m", kWebfmDir, entry->d_name);
    }
    return 0;
}
