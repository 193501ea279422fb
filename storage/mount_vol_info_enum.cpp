#include "zelk_mount_vol.h"

#include <memory>
#include <new>
#include <utility>
#include <vector>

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

// Mount state, room and writability of the volume from the file system
// mounted at its point (none: not mounted, or the query failed).
void FillMountState(ZELKVOLINFOLIST *node, const SPACE_INFO *space, const FS_INFO *fs)
{
    if (fs == nullptr) {
        // Nothing of an unknown mount may be used.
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

// The nodes of the volume spaces in list order, each with its space; false
// when the list cannot be made (logged).
bool MakeVolumeNodes(const SPACE_INFO *spaces, const int *pFirstOnly, VolListPtr &list,
                     std::vector<std::pair<ZELKVOLINFOLIST *, const SPACE_INFO *>> &made)
{
    ZELKVOLINFOLIST **tail = nullptr;
    for (const SPACE_INFO *space = spaces; space != nullptr; space = space->next) {
        ZELKVOLINFOLIST *node = ylib::vol::NewVolNode();
        if (node == nullptr) {
            YLOG_ERR("Failed to calloc, errno=%m");
            return false;
        }
        // Chained at once, so every later failure releases it with the rest.
        if (tail == nullptr)
            list.reset(node);
        else
            *tail = node;
        tail = &node->pNext;
        made.emplace_back(node, space);

        VOLUME_PATH_INFO parsed {};
        if (ZELKVolumePathParse(space->szReference, &parsed) <= 0) {
            YLOG_ERR("Failed to parse volume path: %s", space->szReference);
            return false;
        }
        node->number = parsed.number;
        node->type = parsed.type;
        node->diskContainerType = space->containerType;
        CopyBounded(node->szMountPath, sizeof node->szMountPath, space->szReference);
        CopyBounded(node->szDevPath, sizeof node->szDevPath,
                    space->szTopLayerPath[0] != '\0' ? space->szTopLayerPath : space->szPath);
        if (pFirstOnly != nullptr)
            break;
    }
    return true;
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
    try {
        std::vector<std::pair<ZELKVOLINFOLIST *, const SPACE_INFO *>> made;
        if (!MakeVolumeNodes(spaces.get(), pFirstOnly, list, made))
            return nullptr;
        std::vector<const char *> points;
        for (const auto &[node, space] : made)
            points.push_back(space->szReference);
        std::vector<ylib::vol::FsInfoPtr> mounted;
        // A failed query leaves every volume unmounted, as one per volume would.
        if (!ylib::vol::MountedFsGetAll(points, mounted))
            mounted.clear();
        for (std::size_t i = 0; i < made.size(); ++i)
            FillMountState(made[i].first, made[i].second,
                           i < mounted.size() ? mounted[i].get() : nullptr);
    } catch (const std::bad_alloc &) {
        YLOG_ERR("Failed to calloc, errno=%m");
        return nullptr;
    }
    return SortByNumber(list.release());
}
