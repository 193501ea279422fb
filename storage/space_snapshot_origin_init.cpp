#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>

#include "core/internal/log.h"
#include "core/internal/shared_folder.h"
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
    // Done once per boot; only a marker of ours says so. One that another
    // user left (or a link, a FIFO) is no sign of it and is replaced below.
    if (ylib::shared::OpenOwn(SNAPSHOT_ORIGIN_MARKER, O_RDONLY).Valid() || errno != ENOENT)
        return 0;
    if (!SnapOriginStaleRemove())
        return 0;
    if (!ylib::shared::OpenOwnForWrite(SNAPSHOT_ORIGIN_MARKER, O_WRONLY, 0644).Valid())
        YLOG_ERR("failed to create %s, errno=%m", SNAPSHOT_ORIGIN_MARKER);
    return 0;
}
