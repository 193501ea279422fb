#include "zelk_mount_vol.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/internal/log.h"
#include "storage/internal/mount_vol.h"
#include "storage/internal/usb_text.h"
#include "ylib_fs.h"
#include "ylib_volume.h"

using ylib::usb::CopyBounded;

namespace {

// The path cut to its first n components into buf (a copy of the path):
// /volumeUSB1/usbshare of /volumeUSB1/usbshare/dir for n 2. A path with
// fewer components has no such prefix (0x0D00), except that a path of
// exactly n components is its own prefix.
bool PathPrefix(const char *szPath, int n, std::string &buf)
{
    if (szPath == nullptr || szPath[0] != '/' || n < 1) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return false;
    }
    buf.assign(szPath);
    int slashes = 0;
    for (std::size_t i = 1; i < buf.size(); ++i) {
        if (buf[i] != '/')
            continue;
        if (++slashes == n) {
            buf.resize(i);
            return true;
        }
    }
    if (slashes < n - 1) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return false;
    }
    return true;
}

// The out node from the file system mounted at the prefix of an external
// path. 0; -1 (0x0600 not mounted or the query failed).
int FillFromMountPoint(const std::string &mountPoint, const VOLUME_PATH_INFO &parsed,
                       ZELKVOLINFOLIST *pOut)
{
    if (pOut == nullptr) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::vol::FsInfoPtr fs;
    if (ylib::vol::MountedFsGet(mountPoint.c_str(), fs) <= 0) {
        YLIB_SET_ERR(YLIB_ERR_MISSING);
        return -1;
    }
    pOut->number = parsed.number;
    pOut->type = parsed.type;
    pOut->diskContainerType = ZELK_VOL_CONTAINER_EXTERNAL;
    pOut->fsType = fs->fsType;
    CopyBounded(pOut->szDevPath, sizeof pOut->szDevPath, fs->szDevPath);
    pOut->isMounted = 1;
    CopyBounded(pOut->szMountPath, sizeof pOut->szMountPath, mountPoint.c_str());
    pOut->ullAvailSize = fs->ullAvailSize;
    pOut->ullTotalSize = fs->ullTotalSize;
    pOut->isWritable = fs->rwMode == ZELK_FS_MODE_RW ? 1 : 0;
    return 0;
}

// The out node from the internal volume list's node of the mount point.
int FillFromInternalList(const std::string &mountPoint, ZELKVOLINFOLIST *pOut)
{
    ylib::vol::VolListPtr list(ZELKMountVolInfoEnum(nullptr));
    for (const ZELKVOLINFOLIST *node = list.get(); node != nullptr; node = node->pNext) {
        if (mountPoint != node->szMountPath)
            continue;
        if (pOut != nullptr) {
            // The volume's value only: the caller's link stays.
            ZELKVOLINFOLIST *keepNext = pOut->pNext;
            *pOut = *node;
            pOut->pNext = keepNext;
        }
        return 0;
    }
    YLIB_SET_ERR(YLIB_ERR_MISSING);
    return -1;
}

int VolInfoGet(const char *szPath, ZELKVOLINFOLIST *pOut)
{
    std::string prefix;
    prefix.reserve(std::strlen(szPath) + 1);
    VOLUME_PATH_INFO parsed {};
    if (ZELKVolumePathParse(szPath, &parsed) <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (parsed.type == ZELK_VOLUME_USB || parsed.type == ZELK_VOLUME_SATA) {
        // A share folder of the disk may be a mount point of its own.
        if (PathPrefix(szPath, 2, prefix) && FillFromMountPoint(prefix, parsed, pOut) == 0)
            return 0;
        if (!PathPrefix(szPath, 1, prefix))
            return -1;
        return FillFromMountPoint(prefix, parsed, pOut);
    }
    if (!PathPrefix(szPath, 1, prefix))
        return -1;
    return FillFromInternalList(prefix, pOut);
}

} // namespace

extern "C" int ZELKMountVolInfoGet(const char *szPath, ZELKVOLINFOLIST *pOut)
{
    if (szPath == nullptr || szPath[0] != '/') {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    try {
        return VolInfoGet(szPath, pOut);
    } catch (const std::bad_alloc &) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
}
