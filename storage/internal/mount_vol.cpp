/*
 * Turns the partitions of an external disk into entries of a volume list. VolInfoListAddParts asks
 * once whether the disk is usable, fetches the file system information of all mount points in one
 * call, and makes a node for each partition that has some. Nodes are pushed at the front, so they
 * stand in reverse partition order. They are zeroed C structures chained by pNext and owned
 * through the list's head pointer.
 */
#include "storage/internal/mount_vol.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/types.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "core/internal/shared_folder.h"
#include "storage/internal/disk_io.h"
#include "storage/internal/usb_text.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_volume.h"

namespace ylib::vol {

ZELKVOLINFOLIST *NewVolNode()
{
    return static_cast<ZELKVOLINFOLIST *>(std::calloc(1, sizeof(ZELKVOLINFOLIST)));
}

void PushFront(VolListPtr &list, ZELKVOLINFOLIST *node)
{
    // The old head is released, not freed, because it now hangs behind the node; the reset then
    // makes the node the owner of the whole chain.
    node->pNext = list.release();
    list.reset(node);
}

void SetSizesFromMiB(ZELKVOLINFOLIST *node, unsigned long long totalMB,
                     unsigned long long usedMB)
{
    constexpr unsigned long long kMiB = 1048576;
    // 10 MiB in total with 4 used gives 10485760 and 6291456 bytes. usedMB must not exceed
    // totalMB, as the subtraction is unsigned.
    node->ullTotalSize = totalMB * kMiB;
    node->ullAvailSize = (totalMB - usedMB) * kMiB;
}

int UsbDiskIsUsable(const char *szDisk)
{
    // /tmp is shared: only a state file of root's is read (one of root's
    // cannot be swapped there once seen); anything else counts as none.
    if (!disk::OpenOwnFile(ZELK_USB_DISK_APPLYING_FILE, O_RDONLY).Valid() && errno == ENOENT)
        return 1;
    char value[32] = {};
    const int rc =
        YLIBCFileGetKeyValue(ZELK_USB_DISK_APPLYING_FILE, szDisk, value, sizeof value, 0);
    if (rc < 0) {
        // No file: no hot-plug script is working on any disk.
        // A file there that is not ours (/tmp is shared) counts as none.
        if (!shared::OpenOwn(ZELK_USB_DISK_APPLYING_FILE, O_RDONLY).Valid() && errno == ENOENT)
            return 1;
        syslog(LOG_ERR, "%s (%d) Failed to get usb disk [%s] status", __FILE_NAME__, __LINE__,
               szDisk);
        return 0;
    }
    static const char *const kBusy[] = {"fail", "fsck", "formatting", "init"};
    // Whole words, exact in case; any other text, an empty one included, leaves the disk usable.
    for (const char *word : kBusy) {
        if (std::strcmp(value, word) == 0)
            return 0;
    }
    return 1;
}

} // namespace ylib::vol

namespace ylib::vol {

int MountedFsGet(const char *szMountPath, FsInfoPtr &fs)
{
    FS_INFO *raw = nullptr;
    const int found = FSInfoGet(szMountPath, &raw);
    // Taken over before the result is tested, so that whatever a failed call left is released as
    // well.
    fs.reset(raw);
    if (found < 0) {
        YLOG_ERR("Failed to FSInfoGet (%s)", szMountPath);
        fs.reset();
        return -1;
    }
    return fs ? 1 : 0;
}

// On success fs has one element per point in the same order, null where nothing was found; on
// failure it is empty.
bool MountedFsGetAll(const std::vector<const char *> &points, std::vector<FsInfoPtr> &fs)
{
    fs.clear();
    if (points.empty())
        return true;
    ylib::SzListPtr list(YLIBCSzListAlloc(1024));
    bool pushed = static_cast<bool>(list);
    // Stops at the first failed push: a list with a point missing would no longer match the slots
    // by index.
    for (std::size_t i = 0; pushed && i < points.size(); ++i)
        pushed = ylib::WithBlockAddress(
                     list, [&](YLIBSZLIST **pp) { return YLIBCSzListPush(pp, points[i]); }) >= 0;
    FS_INFO **rg = nullptr;
    if (!pushed || FSInfoGetAll(list.get(), &rg) < 0 || rg == nullptr)
        return false;
    // One slot per pushed point, each owned from here on.
    std::unique_ptr<FS_INFO *, decltype(&std::free)> slots(rg, &std::free);
    try {
        // Reserved up front so that the loop below cannot run out of memory halfway, with some
        // entries owned and others not. If this fails, the entries are freed by hand, since slots
        // frees only the array.
        fs.reserve(points.size());
    } catch (const std::bad_alloc &) {
        for (std::size_t i = 0; i < points.size(); ++i)
            FSInfoFree(rg[i]);
        return false;
    }
    for (std::size_t i = 0; i < points.size(); ++i)
        fs.emplace_back(rg[i]);
    return true;
}

ZELKVOLINFOLIST *NewExternalNode(const char *szMountPath, unsigned long long totalMB,
                                 unsigned long long usedMB)
{
    ZELKVOLINFOLIST *node = NewVolNode();
    if (node == nullptr) {
        YLOG_ERR("Failed to malloc ZELKVOLINFOLIST (%zd)",
                 static_cast<ssize_t>(sizeof(ZELKVOLINFOLIST)));
        return nullptr;
    }
    VOLUME_PATH_INFO parsed {};
    if (ZELKVolumePathParse(szMountPath, &parsed) < 1) {
        YLOG_ERR("Failed to check volume type: path = %s, errno=0x%X\n", szMountPath,
                 static_cast<unsigned>(YLIBCErrorGetCode()));
        std::free(node);
        return nullptr;
    }
    node->number = parsed.number;
    node->type = parsed.type;
    ylib::usb::CopyBounded(node->szMountPath, sizeof node->szMountPath, szMountPath);
    node->isMounted = 1;
    SetSizesFromMiB(node, totalMB, usedMB);
    return node;
}

void VolInfoListAddParts(const int *pFirstOnly, VolListPtr &list,
                         const EXT_DISK_PARTS_INFO &parts, const char *szDisk)
{
    const int usable = UsbDiskIsUsable(szDisk);
    const int count = parts.count < EXT_DISK_MAX_PARTS ? parts.count : EXT_DISK_MAX_PARTS;
    if (count <= 0)
        return;
    std::vector<const char *> points;
    std::vector<FsInfoPtr> mounted;
    try {
        for (int i = 0; i < count; ++i)
            points.push_back(parts.parts[i].szMountPath);
    } catch (const std::bad_alloc &) {
        // Emptied so that a half-filled vector takes the failure branch below.
        points.clear();
    }
    if (points.empty() || !MountedFsGetAll(points, mounted)) {
        YLOG_ERR("Failed to FSInfoGet (%s)", parts.parts[0].szMountPath);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const EXT_PART_INFO &part = parts.parts[i];
        const FsInfoPtr &fs = mounted[static_cast<std::size_t>(i)];
        // A partition without file system information gets no entry, but the ones after it are
        // still looked at.
        if (!fs)
            continue;
        ZELKVOLINFOLIST *node = NewExternalNode(part.szMountPath, part.ullTotalMB, part.ullUsedMB);
        if (node == nullptr)
            return;
        // Replaces the 1 that NewExternalNode set.
        node->isMounted = part.isPresent;
        node->isWritable = part.isPresent;
        // A present partition still counts as not writable when it is damaged, mounted read-only,
        // or on a disk that is being worked on.
        if (part.status == EXT_DISK_STATUS_CORRUPT || part.status == EXT_DISK_STATUS_CRASHED ||
            fs->rwMode == ZELK_FS_MODE_RO || usable == 0)
            node->isWritable = 0;
        PushFront(list, node);
        // Only whether the pointer is set counts, not the number behind it. The first entry made
        // ends the walk, which need not be the first partition.
        if (pFirstOnly != nullptr)
            return;
    }
}

} // namespace ylib::vol
