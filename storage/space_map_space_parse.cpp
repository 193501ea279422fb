/*
 * Fills one SPACE_INFO from a space element of the map. The attributes are read first, since they
 * give the path and the type, then the children in document order: a device element yields the
 * volume group and the RAID list, a reference element the space's own reference or the logical
 * volumes of its pool. The readers share the one SPACE_INFO, and the volumes go into the group
 * that a device element has set, so device must come before reference. A part with an unknown
 * attribute is dropped while the space itself is kept.
 */
#include "storage/internal/space_map_reader.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/internal/log.h"

namespace {

using ylib::spacemap::AttributeValue;
using ylib::spacemap::CopyCut;
using ylib::spacemap::IsElement;

// Limits in bytes on the text taken from an attribute. MapServedRead cuts with them directly; the
// other readers pass them to CopyCut together with the size of the field.
constexpr std::size_t kMapPathLimit = 127;
constexpr std::size_t kMapVGNameLimit = 63;
constexpr std::size_t kMapUUIDLimit = 63;
constexpr std::size_t kMapReferenceLimit = 256;

const char *MapAttrName(const xmlAttr *attr) { return reinterpret_cast<const char *>(attr->name); }

bool MapAttrIs(const xmlAttr *attr, const char *name)
{
    return xmlStrcmp(attr->name, BAD_CAST name) == 0;
}

// Frees an array record on each early return of MapRaidRead, until the list has taken it over.
struct MapRaidRelease {
    void operator()(RAID_INFO *raid) const { ZELKRaidInfoFree(raid); }
};

// One array element into the space's RAID list; an unknown attribute drops it.
void MapRaidRead(const xmlNode *node, SPACE_INFO *space)
{
    std::unique_ptr<RAID_INFO, MapRaidRelease> raid(ZELKRaidInfoAlloc());
    if (!raid) {
        YLOG_ERR("Failed to alloc RAID info");
        return;
    }
    for (const xmlAttr *attr = node->properties; attr != nullptr; attr = attr->next) {
        const std::string value = AttributeValue(attr);
        if (MapAttrIs(attr, "path")) {
            CopyCut(raid->szDevPath, sizeof raid->szDevPath, value, kMapPathLimit);
        } else if (MapAttrIs(attr, "level")) {
            SpaceRaidLevelParse(value.c_str(), &raid->levelBit, nullptr);
        } else if (MapAttrIs(attr, "uuid")) {
            CopyCut(raid->szUUID, sizeof raid->szUUID, value, kMapUUIDLimit);
        } else if (MapAttrIs(attr, "version")) {
            // The live array's superblock tells its version.
        } else {
            YLOG_ERR("Unknown attr: '%s'", MapAttrName(attr));
            return;
        }
    }
    // The record is released only after the push succeeded: released earlier, a failed push would
    // leak it; not released at all, it would be freed while still in the list.
    if (ZELKRaidListPush(&space->pRaidList, raid.get()) != 0) {
        YLOG_ERR("Failed to push RAID: '%s'", raid->szDevPath);
        return;
    }
    raid.release();
}

// The group's attributes; false for an unknown one.
bool MapGroupAttributesRead(const xmlNode *node, LVM_VG_INFO *vg)
{
    for (const xmlAttr *attr = node->properties; attr != nullptr; attr = attr->next) {
        const std::string value = AttributeValue(attr);
        if (MapAttrIs(attr, "path")) {
            CopyCut(vg->szVGPath, sizeof vg->szVGPath, value, kMapPathLimit);
            // The name is what follows "/dev/": "/dev/vg1" has 8 characters, and substr(5) leaves
            // "vg1". The size test also keeps substr from throwing on "/dev", which is shorter
            // than 5.
            if (value.compare(0, 4, "/dev") == 0) {
                // "/dev" alone names no group: the name stays empty.
                const std::string name = value.size() > 5 ? value.substr(5) : std::string();
                CopyCut(vg->szVGName, sizeof vg->szVGName, name, kMapVGNameLimit);
            } else {
                // Such a path is logged but does not drop the group: szVGPath keeps it and the
                // name is left unset.
                YLOG_ERR("Bad vg path: %s", value.c_str());
            }
        } else if (MapAttrIs(attr, "designed_pv_counts")) {
            vg->designedPVCount = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
        } else if (MapAttrIs(attr, "uuid")) {
            CopyCut(vg->szVGUUID, sizeof vg->szVGUUID, value, sizeof vg->szVGUUID - 1);
        } else if (MapAttrIs(attr, "status")) {
            // Only the exact text "normal" gives 1; another word, or an empty value, gives 0.
            vg->status = value == "normal" ? 1 : 0;
        } else if (MapAttrIs(attr, "total_size")) {
            // strtoull gives 0 for a text that does not start with a number, so a damaged size
            // reads as 0 and the group is kept.
            vg->totalSize = std::strtoull(value.c_str(), nullptr, 10);
        } else if (MapAttrIs(attr, "free_size")) {
            vg->freeSize = std::strtoull(value.c_str(), nullptr, 10);
        } else if (MapAttrIs(attr, "pe_size")) {
            vg->extentSize = std::strtoull(value.c_str(), nullptr, 10);
        } else {
            YLOG_ERR("Unknown attr: '%s'", MapAttrName(attr));
            return false;
        }
    }
    return true;
}

// The volume group and the arrays under it; an unknown attribute drops the
// group and leaves the rest of the element unread.
void MapGroupRead(const xmlNode *node, SPACE_INFO *space)
{
    // Allocated before the earlier group is freed, so that running out of memory leaves the
    // earlier group in place.
    LVM_VG_INFO *vg = ZELKLvmVGInfoAlloc();
    if (vg == nullptr)
        return;
    // A second group element replaces the first.
    ZELKLvmVGInfoFree(space->pVG);
    space->pVG = vg;
    // The group already hangs on the space here, so dropping it must clear pVG as well, or the
    // space would keep a pointer to freed memory.
    if (!MapGroupAttributesRead(node, vg)) {
        ZELKLvmVGInfoFree(vg);
        space->pVG = nullptr;
        return;
    }
    for (const xmlNode *child = node->children; child != nullptr; child = child->next) {
        if (!IsElement(child, "raids"))
            continue;
        for (const xmlNode *raid = child->children; raid != nullptr; raid = raid->next)
            if (IsElement(raid, "raid"))
                MapRaidRead(raid, space);
    }
    // The group's physical volumes are the arrays in the space's RAID list at this point. That
    // includes raid elements that stood directly under device before this lvm element; one that
    // comes after it joins the RAID list but not pPVList.
    for (const RAID_INFO_LIST *n = space->pRaidList; n != nullptr; n = n->next)
        if (n->pRaid != nullptr && YLIBCSzListPush(&vg->pPVList, n->pRaid->szDevPath) < 0)
            YLOG_ERR("Failed to push PV: '%s'", n->pRaid->szDevPath);
}

void MapDeviceRead(const xmlNode *node, SPACE_INFO *space)
{
    for (const xmlNode *child = node->children; child != nullptr; child = child->next) {
        if (IsElement(child, "lvm"))
            MapGroupRead(child, space);
        else if (IsElement(child, "raid"))
            MapRaidRead(child, space);
    }
}

// A volume or iSCSI target element: its reference and device path; false
// for an unknown attribute.
bool MapServedRead(const xmlNode *node, std::string &reference, std::string &devPath)
{
    for (const xmlAttr *attr = node->properties; attr != nullptr; attr = attr->next) {
        if (MapAttrIs(attr, "path")) {
            // Both texts are cut here, before they reach a record. Neither attribute is required:
            // one that is absent leaves its string empty.
            reference = AttributeValue(attr).substr(0, kMapReferenceLimit);
        } else if (MapAttrIs(attr, "dev_path")) {
            devPath = AttributeValue(attr).substr(0, kMapPathLimit);
        } else {
            YLOG_ERR("Unknown attr: '%s'", MapAttrName(attr));
            return false;
        }
    }
    return true;
}

// What a volume (ownType 1) or iSCSI target (2) element gives the space:
// its own reference, or a logical volume of its pool. Directly under the
// reference element it also makes the space of that type.
void MapServedApply(const xmlNode *node, SPACE_INFO *space, int ownType, bool direct)
{
    std::string reference, devPath;
    if (!MapServedRead(node, reference, devPath))
        return;
    // With the type set here, the first branch below is the one taken, so a single volume or
    // iscsitrg element ends as the space's own reference even if the reference attribute gave
    // another type.
    if (direct)
        space->type = ownType;
    if (space->type == ownType) {
        CopyCut(space->szReference, sizeof space->szReference, reference, kMapReferenceLimit);
    } else if (space->type == ZELK_SPACE_TYPE_POOL) {
        const int lvType = ownType == ZELK_SPACE_TYPE_VOLUME ? ZELK_LVM_LV_VOLUME : ZELK_LVM_LV_ISCSI;
        // Inside a pool, a volume element becomes an LV of type ZELK_LVM_LV_VOLUME and an iscsitrg
        // element one of type ZELK_LVM_LV_ISCSI. SpaceMapLVAdd logs its own failures, including a
        // missing group, and one lost volume does not drop the pool, so the result is not passed
        // on.
        SpaceMapLVAdd(lvType, reference.c_str(), devPath.c_str(), space->pVG);
    } else if (ownType == ZELK_SPACE_TYPE_VOLUME) {
        YLOG_ERR("can not distinguish which space it is referenced: %d", space->type);
    } else {
        YLOG_ERR("not iscsitrg tag");
    }
}

// The single elements name what the space itself serves and so set its type. The plural ones are
// lists, read with direct false: the type stays as the reference attribute gave it, and for a pool
// each item becomes a logical volume.
void MapReferenceRead(const xmlNode *node, SPACE_INFO *space)
{
    for (const xmlNode *child = node->children; child != nullptr; child = child->next) {
        if (IsElement(child, "volume")) {
            MapServedApply(child, space, ZELK_SPACE_TYPE_VOLUME, true);
        } else if (IsElement(child, "iscsitrg")) {
            MapServedApply(child, space, ZELK_SPACE_TYPE_ISCSI, true);
        } else if (IsElement(child, "volumes") || IsElement(child, "iscsitrgs")) {
            const bool volumes = IsElement(child, "volumes");
            for (const xmlNode *item = child->children; item != nullptr; item = item->next) {
                if (IsElement(item, volumes ? "volume" : "iscsitrg"))
                    MapServedApply(item, space,
                                   volumes ? ZELK_SPACE_TYPE_VOLUME : ZELK_SPACE_TYPE_ISCSI,
                                   false);
            }
        }
    }
}

}  // namespace

extern "C" int SpaceMapSpaceParse(xmlNodePtr pNode, SPACE_INFO *pSpace)
{
    if (pNode == nullptr || pSpace == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Unlike on a group or an array, an attribute not known here is passed over without a log line
    // or a failure.
    for (const xmlAttr *attr = pNode->properties; attr != nullptr; attr = attr->next) {
        if (MapAttrIs(attr, "path")) {
            CopyCut(pSpace->szPath, sizeof pSpace->szPath, AttributeValue(attr), kMapPathLimit);
        } else if (MapAttrIs(attr, "reference")) {
            SpaceReferenceTypeGet(AttributeValue(attr).c_str(), pSpace->szReference,
                                  &pSpace->type);
            // The path read so far: path must come before reference.
            std::memcpy(pSpace->szPoolPath, pSpace->szPath, sizeof pSpace->szPoolPath);
        }
    }
    // This loop has to follow the attributes, because MapServedApply decides by the type whether
    // an element is the space's reference or a volume of a pool.
    for (const xmlNode *child = pNode->children; child != nullptr; child = child->next) {
        if (IsElement(child, "device"))
            MapDeviceRead(child, pSpace);
        else if (IsElement(child, "reference"))
            MapReferenceRead(child, pSpace);
    }
    // Children that were dropped do not show in the result; only null arguments make the parse
    // fail.
    return 0;
}
