/*
 * Turns short test descriptions into the C records and map texts that storage code works on.
 * makeSpace and makeVolumeGroup allocate the records and pass their strings through
 * copyRecordField, so a text too long for its field throws instead of being cut. poolMapText and
 * groupVolume give such data as XML, the first a whole document, the second a single space element
 * to be set inside one. Space records come back in an owning pointer, volume groups as raw
 * pointers that the caller must release or hand on.
 */
#include "testing/support/space_records.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/support/fixture.h"
#include "testing/support/storage.h"

namespace ylib_testing {

void copyRecordField(char *field, std::size_t size, const std::string &text)
{
    // The terminating NUL needs a byte too: a field of 8 takes at most 7 characters.
    if (text.size() >= size)
        throw FixtureError("too long for its field: " + text);
    std::snprintf(field, size, "%s", text.c_str());
}

SpacePtr makeSpace(const SpaceSpec &spec)
{
    // Owned from the start, so a throw further down still passes the record to
    // ZELKSpaceInfoListFree.
    SpacePtr space(ZELKSpaceInfoAlloc());
    if (!space)
        throw FixtureError("no memory for a space record");
    copyRecordField(space->szPath, sizeof space->szPath, spec.path);
    copyRecordField(space->szReference, sizeof space->szReference, spec.reference);
    copyRecordField(space->szPoolPath, sizeof space->szPoolPath,
              spec.poolPath.empty() ? spec.path : spec.poolPath);
    space->type = spec.type;
    space->devKind = spec.devKind;
    space->status.state = spec.state;
    // Last node linked so far. While it is null the next node becomes the head of pRaidList;
    // afterwards each goes behind the tail, which keeps the order of spec.arrays.
    RAID_INFO_LIST *tail = nullptr;
    for (const ArraySpec &a : spec.arrays) {
        RAID_INFO *raid = ZELKRaidInfoAlloc();
        if (raid == nullptr)
            throw FixtureError("no memory for a RAID record");
        copyRecordField(raid->szDevPath, sizeof raid->szDevPath, a.path);
        // "/dev/md2" gives 2; a path of another form leaves mdNum as the allocation set it.
        std::sscanf(a.path.c_str(), "/dev/md%d", &raid->mdNum);
        copyRecordField(raid->szUUID, sizeof raid->szUUID, a.uuid);
        raid->levelBit = a.levelBit;
        raid->sbMajor = a.sbMajor;
        raid->sbMinor = a.sbMinor;
        // The member chain is pushed at its front: push in reverse.
        for (std::size_t i = a.members.size(); i-- > 0;) {
            RAID_DISK *disk = RaidDiskAlloc();
            copyRecordField(disk->szDevPath, sizeof disk->szDevPath, a.members[i]);
            // Short status and slot lists are allowed: three members with memberStatus {1} get 1,
            // 0, 0.
            disk->status = i < a.memberStatus.size() ? a.memberStatus[i] : 0;
            disk->slot = i < a.memberSlots.size() ? a.memberSlots[i] : 0;
            RaidDiskListPush(&raid->pMembers, disk);
        }
        // Appended by hand: the list push keeps its own order.
        auto *node = static_cast<RAID_INFO_LIST *>(std::calloc(1, sizeof(RAID_INFO_LIST)));
        if (node == nullptr)
            throw FixtureError("no memory for a RAID list node");
        node->pRaid = raid;
        (tail != nullptr ? tail->next : space->pRaidList) = node;
        tail = node;
    }
    return space;
}

// Fills in only path and UUID; the other fields stay as ZELKLvmVGInfoAlloc set them. The overload
// below starts from this one and adds name, sizes and volumes.
LVM_VG_INFO *makeVolumeGroup(const std::string &path, const std::string &uuid)
{
    LVM_VG_INFO *vg = ZELKLvmVGInfoAlloc();
    if (vg == nullptr)
        throw FixtureError("no memory for a volume group");
    copyRecordField(vg->szVGPath, sizeof vg->szVGPath, path);
    copyRecordField(vg->szVGUUID, sizeof vg->szVGUUID, uuid);
    return vg;
}

LVM_VG_INFO *makeVolumeGroup(const VolumeGroupSpec &spec)
{
    LVM_VG_INFO *vg = makeVolumeGroup(spec.path, spec.uuid);
    // Only a path under /dev/ yields a name: "/dev/vg1" gives "vg1". compare stops at the end of
    // the string, so a path shorter than five characters simply does not match.
    if (spec.path.compare(0, 5, "/dev/") == 0)
        copyRecordField(vg->szVGName, sizeof vg->szVGName, spec.path.substr(5));
    vg->designedPVCount = spec.designedPVCount;
    vg->status = spec.status;
    vg->totalSize = spec.totalSize;
    vg->freeSize = spec.freeSize;
    vg->extentSize = spec.extentSize;
    for (const LogicalVolumeSpec &v : spec.volumes) {
        LVM_LV_INFO *lv = LvmLVInfoAlloc();
        if (lv == nullptr)
            throw FixtureError("no memory for a logical volume");
        LvmLVInfoListAppend(&vg->pLVs, lv);
        lv->type = v.type;
        copyRecordField(lv->szLVName, sizeof lv->szLVName, v.name);
        copyRecordField(lv->szLVPath, sizeof lv->szLVPath, spec.path + "/" + v.name);
        copyRecordField(lv->szReference, sizeof lv->szReference, v.reference);
    }
    return vg;
}

std::vector<std::string> spacePaths(const SPACE_INFO *head)
{
    std::vector<std::string> paths;
    for (; head != nullptr; head = head->next)
        paths.emplace_back(head->szPath);
    return paths;
}

std::string buildingFile(pid_t pid, int serial)
{
    return "/tmp/space/space_building_" + std::to_string(pid) + "_" + std::to_string(serial);
}

std::string poolMetaStore(const std::vector<std::pair<std::string, std::string>> &pairs)
{
    return storage::poolMetaImage(pairs, static_cast<std::uint32_t>(pairs.size()));
}

// The arguments go into the XML unescaped, so they must not hold quotes, & or <. Number "3" in
// group 1 becomes path "/volume3" with device "/dev/vg1/volume_3"; with no numbers the volumes
// element stays empty.
std::string poolMapText(int vg, const std::string &vgUUID, const std::string &mdPath,
                        const std::string &mdUUID, const std::vector<std::string> &volumeNumbers)
{
    const std::string group = "/dev/vg" + std::to_string(vg);
    std::string volumes;
    for (const std::string &n : volumeNumbers)
        volumes += "\t\t\t\t<volume path=\"/volume" + n + "\" dev_path=\"" + group + "/volume_" + n +
                   "\">\n\t\t\t\t</volume>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n"
           "\t<space path=\"" + group + "\" reference=\"@storage_pool\" >\n\t\t<device>\n"
           "\t\t\t<lvm path=\"" + group + "\" uuid=\"" + vgUUID +
           "\" designed_pv_counts=\"1\" status=\"normal\" total_size=\"1000\" free_size=\"0\""
           " pe_size=\"4194304\">\n"
           "\t\t\t\t<raids>\n\t\t\t\t\t<raid path=\"" + mdPath + "\" uuid=\"" + mdUUID +
           "\" level=\"raid1\" version=\"1.2\">\n\t\t\t\t\t</raid>\n\t\t\t\t</raids>\n"
           "\t\t\t</lvm>\n\t\t</device>\n\t\t<reference>\n\t\t\t<volumes>\n" + volumes +
           "\t\t\t</volumes>\n\t\t</reference>\n\t</space>\n</spaces>\n";
}

// For vg 1, md 2 and volume 3 this describes /volume3 on /dev/vg1 with UUID "vg1-uuid", on
// /dev/md2 whose UUID starts "21111111". The space's reference is the volume itself, where
// poolMapText has "@storage_pool". The md number is put in front of seven ones, so a one-digit
// number keeps the eight digits of the other UUID groups.
std::string groupVolume(int vg, int md, int volume, const char *status)
{
    const std::string group = "/dev/vg" + std::to_string(vg);
    const std::string ref = "/volume" + std::to_string(volume);
    return "\t<space path=\"" + group + "\" reference=\"" + ref + "\" >\n"
           "\t\t<device>\n"
           "\t\t\t<lvm path=\"" + group + "\" uuid=\"vg" + std::to_string(vg) +
           "-uuid\" designed_pv_counts=\"1\" status=\"" + status +
           "\" total_size=\"1073741824\" free_size=\"0\" pe_size=\"4194304\">\n"
           "\t\t\t\t<raids>\n"
           "\t\t\t\t\t<raid path=\"/dev/md" + std::to_string(md) + "\" uuid=\"" +
           std::to_string(md) + "1111111:22222222:33333333:44444444\" level=\"raid1\""
           " version=\"1.2\">\n"
           "\t\t\t\t\t</raid>\n"
           "\t\t\t\t</raids>\n"
           "\t\t\t</lvm>\n"
           "\t\t</device>\n"
           "\t\t<reference>\n"
           "\t\t\t<volume path=\"" + ref + "\" dev_path=\"" + group + "/lv\">\n"
           "\t\t\t</volume>\n"
           "\t\t</reference>\n"
           "\t</space>\n";
}

} // namespace ylib_testing
