#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/support/compare/list_items.h"
#include "testing/support/compare/log_lines.h"
#include "testing/support/fixtures/space_records.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/md_arrays.h"
#include "testing/support/standins/standin_disks.h"
#include "testing/support/standins/sys_tree.h"
#include "ylib_error.h"
#include "zelk_external_disk.h"
#include "zelk_space.h"

namespace {

using namespace ylib_testing;

// Internal bays sda to sdh; USB on sdi; the eSATA port of sdj carries a
// port multiplier with sdja and sdjb; the boot device.
const char kBayPorts[] = "usbportcfg=\"0x100\"\n"
                         "esataportcfg=\"0x200\"\n"
                         "internalportcfg=\"0xFF\"\n";

// How one array of a record stands.
struct ArrayState {
    // The defaults describe a healthy RAID 5 array without a resync, so a row can write {} or give
    // the level alone and still get a complete state.
    int levelBit = ZELK_RAID_LEVEL_5;
    int status = ZELK_RAID_STATUS_NORMAL;
    RAID_REBUILD rebuild = {};
};

// Walks the linked list from its head and returns null when the list has no more than index
// arrays; index 0 is the first array, whose level and members decide several of the results tested
// below.
RAID_INFO *arrayAt(SPACE_INFO *space, int index)
{
    RAID_INFO_LIST *node = space->pRaidList;
    for (int i = 0; i < index && node != nullptr; ++i)
        node = node->next;
    return node != nullptr ? node->pRaid : nullptr;
}

// Builds the record first and then overwrites level, status and rebuild of its arrays by position.
// There must be no more states than arrays in the spec, since arrayAt's result is dereferenced
// unchecked. With fewer states the remaining arrays stay as makeSpace built them, which rows with
// an empty state list rely on.
SpacePtr spaceWith(const SpaceSpec &spec, const std::vector<ArrayState> &states)
{
    SpacePtr space = makeSpace(spec);
    for (std::size_t i = 0; i < states.size(); ++i) {
        RAID_INFO *raid = arrayAt(space.get(), static_cast<int>(i));
        raid->levelBit = states[i].levelBit;
        raid->status = states[i].status;
        raid->rebuild = states[i].rebuild;
    }
    return space;
}

// Both arrays consist of partitions 3 on internal bays. The device kind and container type rows
// depend on that, so other member names here would change their expected values.
const ArraySpec kMd2 {"/dev/md2", {"/dev/sda3", "/dev/sdb3"}};
const ArraySpec kMd3 {"/dev/md3", {"/dev/sdc3", "/dev/sdd3"}};

// Flags combine over the arrays and the group: 1 for a crashed array, 2 for a degraded one that is
// not resyncing, 4 for a group that is not normal. A resync hides the degraded flag, as the "RAID
// 1 resyncing" row shows with flags 0.
TEST(SpaceProperties, StatusFromArraysAndGroup)
{
    // The fields are state, done and total. With one array at 30 of 100 and another waiting at 0
    // of 50, the sums are done 0 + 30 = 30 and total 100 + 50 = 150, as the first row expects.
    const RAID_REBUILD running30 {ZELK_RAID_REBUILD_RUNNING, 30, 100};
    const RAID_REBUILD waiting50 {ZELK_RAID_REBUILD_WAITING, 0, 50};
    // The build task follows the level of the first array, not of the one resyncing: RAID 1 gives
    // 12, RAID 5 and RAID 10 give 13, and a linear first array gives -1 even while the RAID 6
    // behind it resyncs.
    struct Case {
        const char *what;
        std::vector<ArrayState> arrays; // on md2, then md3
        int vgStatus;                   // -1: no group
        SPACE_STATUS want;
    } cases[] = {
        {"RAID 5 resyncing 30 of 100, a second array waiting with 50",
         {{ZELK_RAID_LEVEL_5, ZELK_RAID_STATUS_NORMAL, running30},
          {ZELK_RAID_LEVEL_5, ZELK_RAID_STATUS_NORMAL, waiting50}},
         -1, {0, ZELK_SPACE_STATE_RESYNC, 13, 5, 30, 150}},
        {"RAID 1 degraded, not resyncing",
         {{ZELK_RAID_LEVEL_1, ZELK_RAID_STATUS_DEGRADED, {}}}, -1,
         {2, ZELK_SPACE_STATE_NORMAL, -1, 5, 0, 0}},
        {"RAID 1 resyncing", {{ZELK_RAID_LEVEL_1, ZELK_RAID_STATUS_DEGRADED, running30}}, -1,
         {0, ZELK_SPACE_STATE_RESYNC, 12, 5, 30, 100}},
        {"RAID 10 waiting", {{ZELK_RAID_LEVEL_10, ZELK_RAID_STATUS_NORMAL, waiting50}}, -1,
         {0, ZELK_SPACE_STATE_RESYNC, 13, 5, 0, 50}},
        {"linear first: no task of its own",
         {{ZELK_RAID_LEVEL_LINEAR, ZELK_RAID_STATUS_NORMAL, {}},
          {ZELK_RAID_LEVEL_6, ZELK_RAID_STATUS_NORMAL, running30}},
         -1, {0, ZELK_SPACE_STATE_RESYNC, -1, 5, 30, 100}},
        {"a crashed array counts no progress whatever its resync state",
         {{ZELK_RAID_LEVEL_5, ZELK_RAID_STATUS_CRASHED, running30},
          {ZELK_RAID_LEVEL_5, ZELK_RAID_STATUS_DEGRADED, {}}},
         -1, {1 | 2, ZELK_SPACE_STATE_NORMAL, -1, 5, 0, 0}},
        {"a group that is not normal", {{}}, 0, {4, ZELK_SPACE_STATE_NORMAL, -1, 5, 0, 0}},
        {"a normal group", {{}}, 1, {0, ZELK_SPACE_STATE_NORMAL, -1, 5, 0, 0}},
        {"no array running", {}, -1, {0, ZELK_SPACE_STATE_NORMAL, -1, 5, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SpaceSpec spec {.path = "/dev/vg1", .reference = "@storage_pool",
                        .type = ZELK_SPACE_TYPE_POOL};
        const ArraySpec all[] = {kMd2, kMd3};
        // Takes as many of the two arrays as the row has states, so a row may list at most two; an
        // empty list gives a space without arrays.
        spec.arrays.assign(all, all + c.arrays.size());
        SpacePtr space = spaceWith(spec, c.arrays);
        // 0 is a real group status, meaning not normal, so only a negative value can stand for no
        // group.
        if (c.vgStatus >= 0) {
            space->pVG = makeVolumeGroup("/dev/vg1", "vg-uuid");
            space->pVG->status = c.vgStatus;
        }
        // The 99s must all be overwritten, even when the result is zero, while the 5 in the build
        // step has to survive because the call does not own that field.
        SPACE_STATUS status {99, 99, 99, 5, 99, 99};
        ASSERT_EQ(SpaceStatusGet(space.get(), &status), 0);
        EXPECT_EQ(status.flags, c.want.flags);
        EXPECT_EQ(status.state, c.want.state);
        EXPECT_EQ(status.buildTask, c.want.buildTask);
        EXPECT_EQ(status.buildStep, 5) << "the build step is left";
        EXPECT_EQ(status.done, c.want.done);
        EXPECT_EQ(status.total, c.want.total);
    }
    SPACE_STATUS status {};
    EXPECT_EQ(SpaceStatusGet(nullptr, &status), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
}

// The rows fix an order of precedence. md101 wins over everything else and gives 4, or 5 with a
// group and a second array. Partitions 5 in the first array give 1 with or without a group. Kind 6
// needs both a group and two arrays of partitions 3; with either missing the kind is 2.
TEST(SpaceProperties, DeviceKindAndLevelKind)
{
    writeFile(ZELK_PORT_CONF, kBayPorts);
    // These reuse the paths of kMd2 and kMd3 with partitions 5 as members, which shows that the
    // kind comes from the member partitions and not from the array name.
    const ArraySpec md2p5 {"/dev/md2", {"/dev/sda5", "/dev/sdb5"}};
    const ArraySpec md3p5 {"/dev/md3", {"/dev/sdc5", "/dev/sdd5"}};
    const ArraySpec md101 {"/dev/md101", {"/dev/sde3"}};
    // Placed ahead of md3p5 in one row: the first array has no members, and the partitions 5 of
    // the second do not count, so the kind is 2 and not 1.
    const ArraySpec bare2 {"/dev/md2", {}};
    struct Case {
        const char *what;
        std::string path;
        std::vector<ArraySpec> arrays;
        std::vector<ArrayState> states;
        bool group;
        int kind, level; // level 7: left as it was
    } cases[] = {
        {"md101 alone", "/dev/md101", {md101}, {}, false, 4, 7},
        {"md101 with md2, whatever the path", "/dev/vg1", {md101, kMd2}, {}, true, 5, 7},
        {"an md array", "/dev/md2", {kMd2}, {}, false, 2, 0},
        {"a group over two arrays of partitions 3", "/dev/vg1", {kMd2, kMd3}, {}, true, 6, 0},
        {"one array of partitions 3 is not enough", "/dev/vg1", {kMd2}, {}, true, 2, 0},
        {"nor two arrays without a group", "/dev/vg1", {kMd2, kMd3}, {}, false, 2, 0},
        {"partitions 5, RAID 6 first", "/dev/vg1/volume_1", {md2p5, md3p5},
         {{ZELK_RAID_LEVEL_6}, {ZELK_RAID_LEVEL_5}}, true, 1, 2},
        {"partitions 5, RAID 1 first", "/dev/vg1", {md2p5}, {{ZELK_RAID_LEVEL_1}}, false, 1, 1},
        {"partitions 5, RAID 0 first", "/dev/vg1", {md2p5}, {{ZELK_RAID_LEVEL_0}}, false, 1, 1},
        {"partition 5 only past a first array without members", "/dev/vg1", {bare2, md3p5},
         {}, false, 2, 0},
        {"a partition of an internal disk", "/dev/sdf3", {}, {}, false, 3, 0},
        {"the boot device", "/dev/zelkboot3", {}, {}, false, 2, 0},
        {"a device of no port", "/dev/hda3", {}, {}, false, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SpacePtr space = spaceWith({.path = c.path, .arrays = c.arrays}, c.states);
        if (c.group)
            space->pVG = makeVolumeGroup("/dev/vg1", "vg-uuid");
        // Capturing starts before the call so that a message logged during it is not missed.
        SyslogCapture log;
        // 7 is not a level any row expects to be written, so finding it afterwards means the call
        // left the level alone, as it does for md101.
        int kind = 0, level = 7;
        ASSERT_EQ(SpaceDeviceKindGet(space.get(), &kind, &level), 0);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(level, c.level);
        // Chosen by the row's label, so rewording that label would silently drop this check. An
        // unknown level is only logged: the call still succeeds and reports level 1.
        if (std::string(c.what).find("RAID 0") != std::string::npos) {
            EXPECT_TRUE(log.waitFor("unknown RAID level: 1"));
        }
    }
    int kind = 0;
    // The kind output is required, but the level output may be null. The last call also shows that
    // an md path without arrays is enough for the md kind.
    EXPECT_EQ(SpaceDeviceKindGet(nullptr, &kind, nullptr), -1);
    SpacePtr space = makeSpace({.path = "/dev/md2"});
    EXPECT_EQ(SpaceDeviceKindGet(space.get(), nullptr, nullptr), -1);
    EXPECT_EQ(SpaceDeviceKindGet(space.get(), &kind, nullptr), 0);
    EXPECT_EQ(kind, ZELK_SPACE_DEV_MD);
}

// The type is 2 for internal disks only, 4 for expansion-unit disks only and 1 for a mix of both.
// Disks that are neither do not count, and if no disk counts the call fails without writing the
// type.
TEST(SpaceProperties, ContainerTypeOfMemberDisks)
{
    writeFile(ZELK_PORT_CONF, kBayPorts);
    ylib_testing::SysTree sys;
    sys.addPortMultiplier(0, "/dev/sdja,/dev/sdjb");
    struct Case {
        const char *what;
        std::vector<ArraySpec> arrays;
        // Set on the record directly, because it steers the lookup: with the same path and no
        // arrays, the md kind fails while the disk kind succeeds with type 2.
        int devKind;
        int result, type;
    } cases[] = {
        {"internal disks only", {kMd2, kMd3}, ZELK_SPACE_DEV_MD, 0, 2},
        {"internal and expansion-unit disks",
         {kMd2, {"/dev/md3", {"/dev/sdja3", "/dev/sdjb3"}}}, ZELK_SPACE_DEV_VG_PART3, 0, 1},
        {"expansion-unit disks only", {{"/dev/md3", {"/dev/sdja3"}}}, ZELK_SPACE_DEV_MD, 0, 4},
        {"USB and eSATA disks are neither", {{"/dev/md3", {"/dev/sdi3", "/dev/sdj3"}}},
         ZELK_SPACE_DEV_MD, -1, 9},
        {"no array", {}, ZELK_SPACE_DEV_MD, -1, 9},
        {"a plain partition", {}, ZELK_SPACE_DEV_DISK, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SpacePtr space = makeSpace({.path = "/dev/md3", .devKind = c.devKind, .arrays = c.arrays});
        int type = 9;
        EXPECT_EQ(SpaceContainerTypeGet(space.get(), &type), c.result);
        EXPECT_EQ(type, c.type);
    }

    // The USB partition and the unusable name "bad" are passed over without failing the call. Of
    // five entries one counts as internal and two as expansion, which makes the type the mixed
    // one.
    PYLIBSZLIST paths = YLIBCSzListAlloc(512);
    for (const char *p : {"/dev/sda3", "/dev/sdja3", "/dev/sdjb3", "/dev/sdi3", "bad"})
        YLIBCSzListPush(&paths, p);
    SPACE_DISK_CONTAINER counts {};
    EXPECT_EQ(ZELKSpaceDiskListContainerType(paths, &counts), 0);
    EXPECT_EQ(counts.type, 1);
    EXPECT_EQ(counts.internalCount, 1);
    EXPECT_EQ(counts.expansionCount, 2);
    EXPECT_EQ(ZELKSpaceDiskListContainerType(nullptr, &counts), -1);
    // The list is a plain pointer that nothing else releases; the checks above are EXPECTs, so a
    // failing one still reaches this line.
    YLIBCSzListFree(paths);
}

// Flags 1, 4 and 8 each make a space read-only, also next to 2, which alone does not. -1 is a
// special value: it has every bit set, so a bare bit test would call it read-only, yet the
// expected answer is 0.
TEST(SpaceProperties, ReadOnlyByStatusFlags)
{
    struct Case {
        int flags;
        int readOnly;
    } cases[] = {
        {0, 0}, {1, 1}, {2, 0}, {4, 1}, {8, 1}, {2 | 4, 1}, {2 | 8, 1}, {16, 0}, {-1, 0},
    };
    for (const Case &c : cases) {
        SpacePtr space = makeSpace({.path = "/dev/md2"});
        space->status.flags = c.flags;
        EXPECT_EQ(BlZELKSpaceIsReadOnly(space.get()), c.readOnly) << "flags " << c.flags;
    }
    // Without a record the answer is the cautious one, read-only.
    EXPECT_EQ(BlZELKSpaceIsReadOnly(nullptr), 1);
}

// A group takes priority over the device: the iSCSI row has a path to md2 with 7 GiB but expects
// the group's 5000. A pool never falls back to its path, so without a group it succeeds with size
// 0, whereas a failed device lookup returns -1 and leaves the size at 1.
TEST(SpaceProperties, SizeBySpaceType)
{
    ylib_testing::addDisk("md2", 4096);
    ylib_testing::setDiskSize("md2", 7ull << 30);
    // An ordinary file, so the path exists but the size request on it fails. This is a different
    // failure from md9, which does not exist at all.
    writeFile("/dev/md7", "not a block device");
    struct Case {
        const char *what;
        std::string path;
        int type;
        bool group;
        int result;
        unsigned long long size; // from 1
    } cases[] = {
        {"a volume on an array: the device", "/dev/md2", ZELK_SPACE_TYPE_VOLUME, false, 0,
         7ull << 30},
        {"an unused space", "/dev/md2", ZELK_SPACE_TYPE_UNUSED, false, 0, 7ull << 30},
        {"a space with a group: the group", "/dev/md2", ZELK_SPACE_TYPE_ISCSI, true, 0, 5000},
        {"a pool: its group", "/dev/vg1", ZELK_SPACE_TYPE_POOL, true, 0, 5000},
        {"a pool without group", "/dev/vg1", ZELK_SPACE_TYPE_POOL, false, 0, 0},
        {"a missing device", "/dev/md9", ZELK_SPACE_TYPE_SSD_CACHE, false, -1, 1},
        {"a device that is no block device", "/dev/md7", ZELK_SPACE_TYPE_VOLUME, false, -1, 1},
        {"another type", "/dev/md2", 3, false, -1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SpacePtr space = makeSpace({.path = c.path, .type = c.type});
        if (c.group) {
            space->pVG = makeVolumeGroup("/dev/vg1", "vg-uuid");
            space->pVG->totalSize = 5000;
        }
        unsigned long long size = 1;
        EXPECT_EQ(SpaceSizeGet(space.get(), &size), c.result);
        EXPECT_EQ(size, c.size);
    }
    unsigned long long size = 1;
    SyslogCapture log;
    // The two failures are told apart by their reports: md7 is checked through its log message,
    // md9 through the open error code.
    EXPECT_EQ(ZELKSpaceDeviceSizeGet("/dev/md7", &size), -1);
    EXPECT_TRUE(log.waitFor("Failed to get size of device : /dev/md7"));
    EXPECT_EQ(ZELKSpaceDeviceSizeGet("/dev/md9", &size), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_OPEN);
    EXPECT_EQ(ZELKSpaceDeviceSizeGet(nullptr, &size), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
}

// A logical volume of the map's group with this mapper device and size.
void addLogicalVolume(LVM_VG_INFO *vg, const char *name, const char *mapper,
                      unsigned long long size)
{
    LVM_LV_INFO *lv = LvmLVInfoAlloc();
    // A fatal assertion returns from this helper only, so the calling test carries on without the
    // volume.
    ASSERT_NE(lv, nullptr);
    std::snprintf(lv->szLVName, sizeof lv->szLVName, "%s", name);
    std::snprintf(lv->szMapperDev, sizeof lv->szMapperDev, "%s", mapper);
    lv->size = size;
    // Volumes keep the order in which they are added; the copy test relies on this when it reads
    // volume_1 first and volume_2 through next.
    LvmLVInfoListAppend(&vg->pLVs, lv);
}

// Joins path and UUID in list order, so a single comparison catches a dropped, reordered or
// wrongly matched array.
std::vector<std::string> arrayUuids(const SPACE_INFO *space)
{
    std::vector<std::string> out;
    for (const RAID_INFO_LIST *a = space->pRaidList; a != nullptr; a = a->next)
        out.push_back(std::string(a->pRaid->szDevPath) + "=" + a->pRaid->szUUID);
    return out;
}

TEST(SpaceProperties, WorkingCopyOfAMapRecord)
{
    writeFile(ZELK_PORT_CONF, kBayPorts);
    ylib_testing::SysTree sys;
    const std::vector<ylib_testing::MdMember> p5 = {{"sda5", "in_sync", "0"},
                                               {"sdb5", "in_sync", "1"},
                                               {"sdc5", "in_sync", "2"}};
    ylib_testing::addMdArray({.md = 2, .level = 5, .raidDisks = 3, .activeDisks = 3, .members = p5,
                         .sync = {1, 30, 100}});
    ylib_testing::addMdArray({.md = 3, .level = 5, .raidDisks = 1, .activeDisks = 1,
                         .members = {{"sdd5", "in_sync", "0"}}, .sync = {1, 0, 50}});
    // The mapper device of volume_1 answers the size request as a disk.
    ylib_testing::addDisk("vg1-volume_1");
    // Differs from the size 1 stored in the map for volume_1, so 777 in the copy can only come
    // from the device. volume_2 gets no device and keeps its stored 5.
    ylib_testing::setDiskSize("vg1-volume_1", 777);
    writeFile("/dev/mapper/vg1-volume_1", "");

    SpacePtr map = makeSpace({.path = "/dev/vg1", .reference = "@storage_pool",
                              .type = ZELK_SPACE_TYPE_POOL,
                              .arrays = {{"/dev/md2", {"/dev/sda5"}},
                                         {"/dev/md9", {"/dev/sde5"}},
                                         {"/dev/md3", {"/dev/sdd5"}}}});
    // Indexes 0 and 2 are md2 and md3. md9 sits between them but is not running, so UUIDs matched
    // by position instead of by path would end up on the wrong array.
    std::snprintf(arrayAt(map.get(), 0)->szUUID, 64, "uuid-md2");
    std::snprintf(arrayAt(map.get(), 2)->szUUID, 64, "uuid-md3");
    // Both layer paths are filled in so that their being empty in the copy is a result and not a
    // default.
    std::snprintf(map->szTopLayerPath, sizeof map->szTopLayerPath, "/dev/mapper/cachedev_0");
    std::snprintf(map->szSnapshotLayerPath, sizeof map->szSnapshotLayerPath, "/dev/snap");
    map->pVG = makeVolumeGroup("/dev/vg1", "vg1-uuid");
    // A count other than 0 or 1 shows two things later: the copy's group starts at 0 with no
    // holders, and copying does not touch the map's count.
    map->pVG->refCount = 3;
    map->pVG->status = 1;
    map->pVG->totalSize = 5000;
    map->pVG->freeSize = 1000;
    map->pVG->designedPVCount = 2;
    addLogicalVolume(map->pVG, "volume_1", "/dev/mapper/vg1-volume_1", 1);
    addLogicalVolume(map->pVG, "volume_2", "/dev/mapper/vg1-volume_2", 5);
    YLIBCSzListPush(&map->pVG->pPVList, "/dev/md2");
    YLIBCSzListPush(&map->pVG->pPVList, "/dev/md3");

    // With 0 as second argument the copy gets its own group, and the derived fields are filled in
    // as well: size from the group, kind from the partitions 5, container type from the internal
    // disks.
    SpacePtr copy(SpaceInfoDup(map.get(), 0));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->next, nullptr);
    EXPECT_STREQ(copy->szPath, "/dev/vg1");
    EXPECT_STREQ(copy->szReference, "/dev/vg1") << "a pool carries its pool path";
    EXPECT_STREQ(copy->szTopLayerPath, "");
    EXPECT_STREQ(copy->szSnapshotLayerPath, "");
    // Stopped md9 is dropped; the others are the kernel's, with the map's UUID.
    EXPECT_EQ(arrayUuids(copy.get()),
              std::vector<std::string>({"/dev/md2=uuid-md2", "/dev/md3=uuid-md3"}));
    EXPECT_EQ(arrayAt(copy.get(), 0)->levelBit, ZELK_RAID_LEVEL_5);
    ASSERT_NE(copy->pVG, nullptr);
    // The group has to be a separate object, since the copy refreshes volume sizes in it that must
    // not show up in the map.
    EXPECT_NE(copy->pVG, map->pVG);
    EXPECT_EQ(copy->pVG->refCount, 0);
    EXPECT_STREQ(copy->pVG->szVGUUID, "vg1-uuid");
    EXPECT_EQ(copy->pVG->status, 1);
    EXPECT_EQ(copy->pVG->freeSize, 1000u);
    EXPECT_EQ(copy->pVG->designedPVCount, 2);
    ASSERT_NE(copy->pVG->pLVs, nullptr);
    EXPECT_EQ(copy->pVG->pLVs->size, 777u) << "the mapper device's size";
    ASSERT_NE(copy->pVG->pLVs->next, nullptr);
    EXPECT_EQ(copy->pVG->pLVs->next->size, 5u) << "a mapper device that cannot be asked";
    EXPECT_EQ(listItems(copy->pVG->pPVList), std::vector<std::string>({"/dev/md2", "/dev/md3"}));
    EXPECT_EQ(copy->size, 5000u);
    EXPECT_EQ(copy->devKind, ZELK_SPACE_DEV_VG_PART5);
    EXPECT_EQ(copy->levelKind, 1);
    EXPECT_EQ(copy->status.state, ZELK_SPACE_STATE_RESYNC);
    EXPECT_EQ(copy->status.buildTask, 13);
    EXPECT_EQ(copy->status.done, 30u);
    EXPECT_EQ(copy->status.total, 150u);
    EXPECT_EQ(copy->containerType, 2);
    // The map record is left as it was.
    EXPECT_EQ(map->pVG->refCount, 3);
    EXPECT_EQ(map->pVG->pLVs->size, 1u);
    EXPECT_STREQ(map->szReference, "@storage_pool");

    // With 1 the group is left out of the copy, but size and device kind still come out as they do
    // with one.
    SpacePtr bare(SpaceInfoDup(map.get(), 1));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->pVG, nullptr);
    EXPECT_EQ(bare->size, 5000u) << "the size is the map record's";
    EXPECT_EQ(bare->devKind, ZELK_SPACE_DEV_VG_PART5);

    // All arrays stopped: no arrays, a normal status.
    ylib_testing::stopMdArray(2);
    // Only the kernel side stops; the test leaves the map's own array list alone. The copy ends up
    // with no arrays and a normal status, the same outcome as the "no array running" row of the
    // status test.
    ylib_testing::stopMdArray(3);
    SpacePtr stopped(SpaceInfoDup(map.get(), 0));
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->pRaidList, nullptr);
    EXPECT_EQ(stopped->status.state, ZELK_SPACE_STATE_NORMAL);
    EXPECT_EQ(stopped->status.flags, 0);
    EXPECT_EQ(SpaceInfoDup(nullptr, 0), nullptr);
    map->pVG->refCount = 1; // this test is its only holder
}

} // namespace
