#include "zelk_lvm.h"

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/internal/log.h"
#include "core/internal/mount_table.h"
#include "storage/internal/tool_run.h"

namespace {

// A removal step whose failure is logged and passed over; a run that could
// not be started counts as done, as it always has.
void LvmRemovalStep(const std::vector<std::string> &argv)
{
    const int rc = ylib::tool::Run(argv);
    if (rc != 0 && rc != -1) {
        std::string text;
        for (const std::string &a : argv)
            text += (text.empty() ? "" : " ") + a;
        YLOG_ERR("Failed to %s", text.c_str());
    }
}

} // namespace

extern "C" int ZELKLvmRmLVPath(const char *szPVPath)
{
    if (szPVPath == nullptr || !ylib::tool::IsDevicePath(szPVPath)) {
        YLOG_ERR("Bad parameters");
        return -1;
    }
    char lvPath[256];
    if (ZELKLvmGetLVPath(szPVPath, lvPath, sizeof lvPath) != 0)
        return 0;

    // Companion volumes are named after the volume with "s" and more behind
    // it; each is unmounted, its mount point removed, and then removed.
    struct Companion {
        std::string device;
        std::string point;
    };
    std::vector<Companion> companions;
    {
        ylib::fs::MountTable mounts;
        if (!mounts.IsOpen()) {
            YLOG_ERR("Failed to open %s", "/proc/mounts");
            return -1;
        }
        const std::string prefix = std::string(lvPath) + "s";
        while (const struct mntent *m = mounts.Next())
            if (std::strncmp(m->mnt_fsname, prefix.c_str(), prefix.size()) == 0)
                companions.push_back({m->mnt_fsname, m->mnt_dir});
    }
    for (const Companion &c : companions) {
        if (!ylib::tool::IsDevicePath(c.device) || c.point.empty() || c.point[0] != '/') {
            YLOG_ERR("Bad mount of %s at %s", c.device.c_str(), c.point.c_str());
            continue;
        }
        LvmRemovalStep({ZELK_UMOUNT, "-f", "-k", c.point});
        ::sleep(1);
        if (::rmdir(c.point.c_str()) != 0)
            YLOG_ERR("Failed to rmdir(%s)", c.point.c_str());
        LvmRemovalStep({ZELK_LVM_LVREMOVE, "-f", c.device});
    }
    LvmRemovalStep({ZELK_LVM_LVREMOVE, "-f", lvPath});

    char *slash = std::strrchr(lvPath, '/');
    if (slash == nullptr) {
        YLOG_ERR("szLVPath=[%s]", lvPath);
        return -1;
    }
    *slash = '\0';
    LvmRemovalStep({ZELK_LVM_VGREMOVE, "-f", lvPath});
    LvmRemovalStep({ZELK_LVM_PVREMOVE, "-f", szPVPath});
    return 0;
}
