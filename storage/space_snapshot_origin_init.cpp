#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "zelk_vspace.h"

namespace {

// Every "/dev/mapper/vol*-origin" left from before this boot. false when
// one could not be removed.
bool SnapOriginStaleRemove()
{
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir("/dev/mapper"), ::closedir);
    if (!dir)
        return errno == ENOENT;
    constexpr std::string_view head = "vol";
    constexpr std::string_view tail = "-origin";
    bool ok = true;
    while (const dirent *e = ::readdir(dir.get())) {
        const std::string_view name = e->d_name;
        if (name.size() < head.size() + tail.size() || name.substr(0, head.size()) != head ||
            name.substr(name.size() - tail.size()) != tail)
            continue;
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path("/dev/mapper") / std::string(name), ec);
        if (ec) {
            YLOG_ERR("failed to remove /dev/mapper/%s: %s", std::string(name).c_str(),
                     ec.message().c_str());
            ok = false;
        }
    }
    return ok;
}

} // namespace

extern "C" int ZELKSpaceSnapshotOriginInit(void)
{
    struct stat st;
    if (::lstat(SNAPSHOT_ORIGIN_MARKER, &st) == 0 || errno != ENOENT)
        return 0;
    if (!SnapOriginStaleRemove())
        return 0;
    // /tmp is shared: the marker is made here, never followed through a link.
    const int fd = ::open(SNAPSHOT_ORIGIN_MARKER,
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        YLOG_ERR("failed to create %s, errno=%m", SNAPSHOT_ORIGIN_MARKER);
    else
        ::close(fd);
    return 0;
}
