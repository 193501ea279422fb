/*
 * Builds the disks, arrays and super blocks that a test's RAID spaces are made of. RaidSystem puts
 * up the tools, the port configuration and six disks; the two functions after it add running
 * arrays and write the blocks. The md number joins the parts: raidArrayUuid turns it into the same
 * text for the mdadm listing and for a block's list, so an array and a block agree without sharing
 * state here.
 */
#include "testing/support/raid_spaces.h"

#include <cstdio>
#include <memory>

#include "testing/support/md_arrays.h"
#include "testing/support/space_records.h"
#include "testing/support/standin_disks.h"
#include "zelk_external_disk.h"

namespace ylib_testing {

std::string raidArrayUuid(int md)
{
    char text[40];
    // Padded to eight digits, so md 3 gives "00000003:22222222:33333333:44444444", 35 characters.
    // The widest int takes eleven, which with the terminator makes 39 and still fits.
    std::snprintf(text, sizeof text, "%08d:22222222:33333333:44444444", md);
    return text;
}

RaidSystem::RaidSystem() : mdadm(standin::mdadmStandin()), lvm(standin::lvmStandins())
{
    writeFile(ZELK_PORT_CONF, "usbportcfg=\"0x300000\"\ninternalportcfg=\"0xff\"\n");
    for (const char *disk : {"sda", "sdb", "sdc", "sdd", "sde", "sdf"})
        standin::addDisk(disk, 1024 * 1024);
}

void addRaidArray(int md, const std::vector<std::string> &members, bool uuidReadable)
{
    std::vector<standin::MdMember> folders;
    for (const std::string &m : members) {
        // The size is read before the push, so the members are numbered from zero: sda5 and sdb5
        // get "0" and "1".
        folders.push_back({m, "in_sync", std::to_string(folders.size())});
        if (uuidReadable)
            standin::setMdadmListing(m, "/dev/" + m + ":\n        Version : 1.2\n"
                                        "     Array UUID : " + raidArrayUuid(md) + "\n"
                                        "     Raid Level : raid1\n");
    }
    const int n = static_cast<int>(members.size());
    standin::addMdArray({.md = md, .raidDisks = n, .activeDisks = n, .members = folders});
}

void writeSpaceBlock(const std::vector<std::string> &disks, const SpaceBlockSpec &spec)
{
    const std::unique_ptr<ZELK_BLOCK, ZELK_BLOCK *(*)(ZELK_BLOCK *)> block(ZELKSpaceBlockAlloc(),
                                                                           ZELKSpaceBlockFree);
    if (!block)
        throw FixtureError("no memory for a super block");
    copyRecordField(block->szMagic, sizeof block->szMagic, ZELK_BLOCK_MAGIC);
    block->type = spec.type;
    copyRecordField(block->szReference, sizeof block->szReference, spec.reference);
    copyRecordField(block->szReuseSpaceId, sizeof block->szReuseSpaceId, spec.reuseId);
    copyRecordField(block->szDescription, sizeof block->szDescription, spec.description);
    // The path alone decides the flag: a spec with a vgUUID and no vgPath still writes 0.
    block->hasVG = spec.vgPath.empty() ? 0 : 1;
    copyRecordField(block->szVGPath, sizeof block->szVGPath, spec.vgPath);
    copyRecordField(block->szVGUUID, sizeof block->szVGUUID, spec.vgUUID);
    block->designedPVCount = spec.designed;
    for (int md : spec.arrays)
        if (YLIBCSzListPush(&block->pRaidUUIDList, raidArrayUuid(md).c_str()) < 0)
            throw FixtureError("no memory for the array UUIDs of a super block");
    // The push may move the list, so it is owned once it is complete.
    PYLIBSZLIST raw = YLIBCSzListAlloc(128);
    for (const std::string &d : disks) {
        if (raw == nullptr || YLIBCSzListPush(&raw, d.c_str()) < 0) {
            // raw has no owner yet, so it is freed by hand before the throw; block frees itself.
            YLIBCSzListFree(raw);
            throw FixtureError("no memory for the disk list of a super block");
        }
    }
    const std::unique_ptr<YLIBSZLIST, void (*)(PYLIBSZLIST)> list(raw, YLIBCSzListFree);
    if (ZELKSpaceDiskBlockSet(list.get(), block.get()) != 0)
        throw FixtureError("a super block could not be written to its disks");
}

} // namespace ylib_testing
