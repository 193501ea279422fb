#include "testing/support/space_records.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "testing/support/fixture.h"

namespace ylib_testing {
namespace {

void copyField(char *field, std::size_t size, const std::string &text)
{
    if (text.size() >= size)
        throw FixtureError("too long for its field: " + text);
    std::snprintf(field, size, "%s", text.c_str());
}

} // namespace

SpacePtr makeSpace(const SpaceSpec &spec)
{
    SpacePtr space(ZELKSpaceInfoAlloc());
    if (!space)
        throw FixtureError("no memory for a space record");
    copyField(space->szPath, sizeof space->szPath, spec.path);
    copyField(space->szReference, sizeof space->szReference, spec.reference);
    copyField(space->szPoolPath, sizeof space->szPoolPath,
              spec.poolPath.empty() ? spec.path : spec.poolPath);
    space->type = spec.type;
    space->devKind = spec.devKind;
    space->status.state = spec.state;
    RAID_INFO_LIST *tail = nullptr;
    for (const ArraySpec &a : spec.arrays) {
        RAID_INFO *raid = ZELKRaidInfoAlloc();
        if (raid == nullptr)
            throw FixtureError("no memory for a RAID record");
        copyField(raid->szDevPath, sizeof raid->szDevPath, a.path);
        std::sscanf(a.path.c_str(), "/dev/md%d", &raid->mdNum);
        // The member chain is pushed at its front: push in reverse.
        for (auto m = a.members.rbegin(); m != a.members.rend(); ++m) {
            RAID_DISK *disk = RaidDiskAlloc();
            copyField(disk->szDevPath, sizeof disk->szDevPath, *m);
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

LVM_VG_INFO *makeVolumeGroup(const std::string &path, const std::string &uuid)
{
    LVM_VG_INFO *vg = ZELKLvmVGInfoAlloc();
    if (vg == nullptr)
        throw FixtureError("no memory for a volume group");
    copyField(vg->szVGPath, sizeof vg->szVGPath, path);
    copyField(vg->szVGUUID, sizeof vg->szVGUUID, uuid);
    return vg;
}

std::vector<std::string> spacePaths(const SPACE_INFO *head)
{
    std::vector<std::string> paths;
    for (; head != nullptr; head = head->next)
        paths.emplace_back(head->szPath);
    return paths;
}

} // namespace ylib_testing
