#include "zelk_external_disk.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "storage/internal/ext_volume.h"
#include "storage/internal/usb_text.h"
#include "zelk_disk.h"
#include "zelk_share.h"

namespace {

// The mount point itself or a folder below it (/volumeSATA1 does not hold
// /volumeSATA10/x).
bool SataPathIsBelow(std::string_view path, std::string_view point)
{
    return path.substr(0, point.size()) == point &&
           (path.size() == point.size() || point.back() == '/' || path[point.size()] == '/');
}

// The first eSATA share inside the mount point. false only when the name
// list cannot be made.
bool SataShareFind(const std::string &point, EXT_DISK_VOL_INFO *pInfo)
{
    PYLIBSZLIST names = YLIBCSzListAlloc(BUFSIZ);
    if (!names) {
        YLOG_ERR("YLIBCSzListAlloc(BUFSIZ) failed");
        return false;
    }
    // A share database that cannot be read leaves the disk without a share;
    // the disk is still described.
    ylib::ErrorStateKeeper keep;
    const int n = ZELKShareEnum(&names, ZELK_SHARE_KIND_SATA);
    for (int i = 0; i < n; ++i) {
        const char *name = YLIBCSzListGet(names, i);
        PZELKSHARE share = nullptr;
        if (!name || ZELKShareGet(name, &share) != 0) {
            YLOG_ERR("ZELKShareGet(%s) failed.(%X)", name ? name : "",
                     static_cast<unsigned int>(YLIBCErrorGetCode()));
            continue;
        }
        const bool inside = share->szPath && SataPathIsBelow(share->szPath, point);
        if (inside) {
            ylib::usb::CopyBounded(pInfo->szShareName, sizeof pInfo->szShareName, share->szName);
            ylib::usb::CopyBounded(pInfo->szSharePath, sizeof pInfo->szSharePath, share->szPath);
        }
        ZELKShareFree(share);
        if (inside)
            break;
    }
    YLIBCSzListFree(names);
    return true;
}

} // namespace

extern "C" int ZELKSataGetVolInfo(const char *szName, EXT_DISK_VOL_INFO *pInfo)
{
    using ylib::usb::CopyBounded;
    if (!szName || !pInfo) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const auto lines = ylib::extvol::VolInfoStart(szName, pInfo);
    if (!lines) {
        YLOG_ERR("Failed to open %s. (errno = %d)", "/proc/mounts", errno);
        return -1;
    }
    CopyBounded(pInfo->szDisplayName, sizeof pInfo->szDisplayName, "External SATA Disk");
    const ylib::extvol::MountLine *line = ylib::extvol::FirstLineOfDisk(*lines, szName);
    if (!line)
        return 0;
    // Without a mount point every share path would begin with it.
    if (!line->point.empty() && !SataShareFind(line->point, pInfo))
        return -1;
    ylib::extvol::VolInfoFromLine(*line, pInfo);
    return 0;
}
