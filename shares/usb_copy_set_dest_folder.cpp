#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/statvfs.h>

#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "shares/internal/usb_copy.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "ylib_lock.h"
#include "ylib_proc.h"
#include "zelk_mount_vol.h"
#include "zelk_usbcopy.h"

namespace {

// A value of the applying file; empty when it is absent or unreadable
// (device names are at most 63 characters, mount paths 4095).
std::string ApplyingValue(const char *key, int cbMax)
{
    ylib::ErrorStateKeeper keep;
    std::string value(static_cast<std::size_t>(cbMax), '\0');
    if (YLIBCFileGetKeyValue(ZELK_USB_DISK_APPLYING_FILE, key, value.data(), cbMax, 0) <= 0)
        return {};
    value.resize(std::strlen(value.c_str()));
    return value;
}

// Tells the daemon whether the medium at mediumPath fits into the volume of
// sharePath; nothing when either cannot be measured.
void TellWhetherItFits(const char *sharePath, const std::string &mediumPath)
{
    struct statvfs share {}, medium {};
    if (sharePath == nullptr || ::statvfs(sharePath, &share) != 0 ||
        ::statvfs(mediumPath.c_str(), &medium) != 0)
        return;
    const uint64_t used = (static_cast<uint64_t>(medium.f_blocks) - medium.f_bavail) *
                          static_cast<uint64_t>(medium.f_frsize);
    const uint64_t room = static_cast<uint64_t>(share.f_bavail) * share.f_frsize;
    zelk::usbcopy::TellDaemon(used < room ? SIGUSR1 : SIGUSR2);
}

}  // namespace

int USBCopySetDestFolder(int kind, const ZELKSHARE *pShare)
{
    const zelk::usbcopy::Kind *k = zelk::usbcopy::FindKind(kind);
    const char *name = pShare != nullptr && pShare->szName != nullptr ? pShare->szName : "";
    // The name stands between double quotes on a line of its own.
    if (k == nullptr || std::strpbrk(name, "\"\r\n") != nullptr) {
        YLOG_ERR("Bad parameter");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (YLIBCFileLock(YLIB_LOCK_ZELKINFO | YLIB_LOCK_EX | YLIB_LOCK_NB, 5) != 0) {
        YLOG_ERR("Failed to lock zelkinfo");
        return -1;
    }
    const int written = YLIBCFileSetKeyValue(YLIB_INFO_CONF, k->destKey, name, "%s=\"%s\"\n");
    const int unlocked = YLIBCFileUnlock(YLIB_LOCK_ZELKINFO);
    if (written < 0 || unlocked != 0) {
        YLOG_ERR("Failed to set %s", k->destKey);
        return -1;
    }
    if (name[0] == '\0') {
        zelk::usbcopy::TellDaemon(SIGUSR2);
        return 0;
    }
    if (!ApplyingValue(k->deviceKey, 64).empty()) {
        const std::string mediumPath = ApplyingValue(k->pathKey, 4096);
        if (!mediumPath.empty())
            TellWhetherItFits(pShare->szPath, mediumPath);
        return 0;
    }
    // No medium is being applied: the detection tool looks for one. The
    // daemon hears nothing from this path.
    YLIBCProcExec(ZELK_USBCOPY_DETECT_TOOL, "--detect", static_cast<char *>(nullptr));
    return 0;
}
