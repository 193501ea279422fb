#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "zelk_wins.h"

int ZELKWinClearDomainShareCache(void)
{
    // Entries are removed relative to the folder's own descriptor, so a
    // link put in place of "/tmp/webfm" (a folder everyone can write)
    // leads nowhere and no name is cut to fit a path buffer.
    const int fd = ::open("/tmp/webfm", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::fdopendir(fd), ::closedir);
    if (!dir) {
        ::close(fd);
        return -1;
    }
    while (const struct dirent *entry = ::readdir(dir.get()))
        if (std::strstr(entry->d_name, "webfm.domain.validshare") != nullptr)
            ::unlinkat(fd, entry->d_name, 0);
    return 0;
}
