#include "zelk_mount_vol.h"

#include <memory>

#include "core/internal/log.h"
#include "storage/internal/mount_vol.h"
#include "storage/internal/usb_text.h"
#include "ylib_fs.h"
#include "ylib_volume.h"
#include "zelk_space.h"

using ylib::usb::CopyBounded;
using ylib::vol::VolListPtr;

namespace {

struct EnumSpaceListFree {
    void operator()(SPACE_INFO *p) const { ZELKSpaceInfoListFree(p); }
};

struct EnumFsInfoFree {
    void operator()(FS_INFO *p) const { FSInfoFree(p); }
};

// Mount state, room and writability of the volume at its mount point.
void FillMountState(ZELKVOLINFOLIST *node, const SPACE_INFO *space)
{
    FS_INFO *raw = nullptr;
    const int found = FSInfoGet(node->szMountPath, &raw);
    std::unique_ptr<FS_INFO, EnumFsInfoFree> fs(raw);
    if (found <= 0 || !fs) {
        // Not mounted, or the query failed: nothing of it may be used.
        node->isMounted = 0;
        node->ullAvailSize = 0;
        node->ullTotalSize = 0;
        node->fsType = -1;
        node->isWritable = 0;
        return;
    }
    node->isMounted = 1;
    node->ullAvailSize = fs->ullAvailSize;
    node->ullTotalSize = fs->ullTotalSize;
    node->fsType = fs->fsType;
    node->isWritable =
        (BlZELKSpaceIsReadOnly(space) == 1 || fs->rwMode == ZELK_FS_MODE_RO) ? 0 : 1;
}

// The chain relinked in ascending volume number (numbers are unique): an
// insertion sort, as a list holds a few dozen volumes at most and needs no
// room of its own.
ZELKVOLINFOLIST *SortByNumber(ZELKVOLINFOLIST *head)
{
    ZELKVOLINFOLIST *sorted = nullptr;
    while (head != nullptr) {
        ZELKVOLINFOLIST *node = head;
        head = head->pNext;
        ZELKVOLINFOLIST **at = &sorted;
        while (*at != nullptr && (*at)->number <= node->number)
            at = &(*at)->pNext;
        node->pNext = *at;
        *at = node;
    }
    return sorted;
}

} // namespace

extern "C" ZELKVOLINFOLIST *ZELKMountVolInfoEnum(const int *pFirstOnly)
{
    SPACE_INFO *rawSpaces = nullptr;
    if (ZELKSpaceInfoEnum(ZELK_SPACE_TYPE_VOLUME, &rawSpaces) < 0) {
        YLOG_ERR("failed to enum volume info");
        return nullptr;
    }
    std::unique_ptr<SPACE_INFO, EnumSpaceListFree> spaces(rawSpaces);
    VolListPtr list;
    ZELKVOLINFOLIST **tail = nullptr;
    for (const SPACE_INFO *space = spaces.get(); space != nullptr; space = space->next) {
        ZELKVOLINFOLIST *node = ylib::vol::NewVolNode();
        if (node == nullptr) {
            YLOG_ERR("Failed to calloc, errno=%m");
            return nullptr;
        }
        // Chained at once, so every later failure releases it with the rest.
        if (tail == nullptr)
            list.reset(node);
        else
            *tail = node;
        tail = &node->pNext;

        VOLUME_PATH_INFO parsed {};
        if (ZELKVolumePathParse(space->szReference, &parsed) <= 0) {
            YLOG_ERR("Failed to parse volume path: %s", space->szReference);
            return nullptr;
        }
        node->number = parsed.number;
        node->type = parsed.type;
        node->diskContainerType = space->containerType;
        CopyBounded(node->szMountPath, sizeof node->szMountPath, space->szReference);
        CopyBounded(node->szDevPath, sizeof node->szDevPath,
                    space->szTopLayerPath[0] != '\0' ? space->szTopLayerPath : space->szPath);
        FillMountState(node, space);
        if (pFirstOnly != nullptr)
            break;
    }
    return SortByNumber(list.release());
}
