/*
 * Checks how the space listing calls turn the map file, the md arrays, the layer status file and
 * the building files into one linked list of records. Each test first writes the files it needs
 * under the system paths the library reads, then calls the library and compares the returned count
 * and the list order. The list comes back through a head pointer that must be null on entry, and
 * the caller owns it, so a test wraps it in EnumList before looking further. Records are compared
 * as joined strings, which makes a wrong order show up as well as a wrong field. The last test
 * covers the naming of logical volumes in a pool.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <unistd.h>
#include <vector>

#include "testing/support/fixtures/space_records.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/md_arrays.h"
#include "testing/support/standins/sys_tree.h"
#include "ylib_error.h"
#include "zelk_space.h"
#include "zelk_vspace.h"

namespace {

using namespace ylib_testing;

// One call frees the whole chain from its head, so only the head may be wrapped, and pointers to
// later records stay valid only while that owner lives. A unique_ptr skips its deleter for null,
// so empty results need no special case.
struct EnumListDelete {
    void operator()(SPACE_INFO *p) const { ZELKSpaceInfoListFree(p); }
};
using EnumList = std::unique_ptr<SPACE_INFO, EnumListDelete>;

std::string goldenMap(const std::string &name)
{
    return readFile(std::string(YLIB_TEST_DATA_DIR) + "/space_map/" + name);
}

// The pool of vg1 (volume_1, volume_2, iscsi_0) and a plain volume on md4.
void writePoolAndVolumeMap()
{
    std::string map = goldenMap("pool_vg1.xml");
    const std::string plain = "\t<space path=\"/dev/md4\" reference=\"/volume4\" >\n"
                              "\t\t<device>\n"
                              "\t\t\t<raid path=\"/dev/md4\" uuid=\"55555555:66666666:77777777:88888888\""
                              " level=\"raid1\" version=\"1.2\">\n"
                              "\t\t\t</raid>\n"
                              "\t\t</device>\n"
                              "\t\t<reference>\n"
                              "\t\t\t<volume path=\"/volume4\" dev_path=\"/dev/md4\">\n"
                              "\t\t\t</volume>\n"
                              "\t\t</reference>\n"
                              "\t</space>\n";
    // Inserting before the closing tag makes md4 the last entry, which is why kPlain ends the
    // expected lists. Without that tag rfind gives npos and insert throws, so a damaged golden
    // file cannot pass unnoticed.
    map.insert(map.rfind("</spaces>"), plain);
    writeFile(ZELK_SPACE_MAP_FILE, map);
}

// "path|reference|pool path|type" of each record, in list order.
std::vector<std::string> describe(const SPACE_INFO *head)
{
    // A null head gives an empty vector, which is what the cases expecting no records compare
    // with.
    std::vector<std::string> out;
    for (; head != nullptr; head = head->next)
        out.push_back(std::string(head->szPath) + "|" + head->szReference + "|" +
                      head->szPoolPath + "|" + std::to_string(head->type));
    return out;
}

// The last field is the type, and the types are separate bits: 1 for a volume, 2 for a LUN, 4 for
// a pool. A type mask of 7 therefore takes all three, and a mask of 1 drops kLun and kPool.
const std::string kLv1 = "/dev/vg1/volume_1|/volume1|/dev/vg1|1";
const std::string kLv2 = "/dev/vg1/volume_2|/volume2|/dev/vg1|1";
const std::string kLun = "/dev/vg1/iscsi_0|LUN_0|/dev/vg1|2";
const std::string kPool = "/dev/vg1|/dev/vg1|/dev/vg1|4";
const std::string kPlain = "/dev/md4|/volume4|/dev/md4|1";

TEST(SpaceEnum, PoolsExpandIntoTheirVolumesAheadOfThePool)
{
    writePoolAndVolumeMap();
    // The filter holds pointers to these values, so they need names and must outlive the calls.
    // Members a case does not set are null and do not restrict the result.
    const int all = 7, pools = 4, volumes = 1;
    const char *volume2 = "/volume2";
    const char *vg1 = "/dev/vg1";
    struct Case {
        const char *name;
        SPACE_FILTER filter;
        std::vector<std::string> expected;
    } cases[] = {
        {"mask 7", {.pTypeMask = &all}, {kLv1, kLv2, kLun, kPool, kPlain}},
        {"mask 4", {.pTypeMask = &pools}, {kPool}},
        {"mask 1", {.pTypeMask = &volumes}, {kLv1, kLv2, kPlain}},
        {"pool path", {.szPoolPath = vg1}, {kLv1, kLv2, kLun}},
        // The pool's reference holds its path, yet a pool never matches one.
        {"reference of a pool", {.szReference = vg1}, {}},
        {"reference of a volume", {.szReference = volume2}, {kLv2}},
        {"group path", {.szVGPath = vg1}, {kLv1, kLv2, kLun, kPool}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SPACE_INFO *head = nullptr;
        const int count = ZELKSpaceInfoFilter(&c.filter, &head);
        EnumList list(head);
        EXPECT_EQ(count, static_cast<int>(c.expected.size()));
        EXPECT_EQ(describe(head), c.expected);
    }

    // The volumes share one counted copy of the group; the pool has its own.
    SPACE_INFO *head = nullptr;
    // The fatal check on five records protects the pointer walk below, which follows next four
    // times without testing for null.
    ASSERT_EQ(ZELKSpaceInfoEnum(all, &head), 5);
    EnumList list(head);
    const SPACE_INFO *lv1 = head, *lv2 = head->next, *lun = lv2->next, *pool = lun->next;
    ASSERT_NE(lv1->pVG, nullptr);
    EXPECT_EQ(lv1->pVG, lv2->pVG);
    EXPECT_EQ(lv1->pVG, lun->pVG);
    // One count each for volume_1, volume_2 and iscsi_0. The pool's separate copy adds nothing
    // here.
    EXPECT_EQ(lv1->pVG->refCount, 3);
    ASSERT_NE(pool->pVG, nullptr);
    EXPECT_NE(pool->pVG, lv1->pVG);
    EXPECT_STREQ(pool->pVG->szVGPath, "/dev/vg1");
    EXPECT_EQ(pool->next->pVG, nullptr);
}

// "path uuid member,member" of each array of a record.
std::string arraysOf(const SPACE_INFO *space)
{
    // Members keep their list order and each array ends in a semicolon, so a member that moved to
    // another array changes the string.
    std::string out;
    for (const RAID_INFO_LIST *a = space->pRaidList; a != nullptr; a = a->next) {
        out += std::string(a->pRaid->szDevPath) + " " + a->pRaid->szUUID + " ";
        for (const RAID_DISK *d = a->pRaid->pMembers; d != nullptr; d = d->next)
            out += std::string(d->szDevPath) + ",";
        out += ";";
    }
    return out;
}

TEST(SpaceEnum, TheVolumesOfAPoolStandOnThePoolsArrays)
{
    ylib_testing::SysTree sys;
    ylib_testing::addMdArray({.md = 2, .members = {{"sda5", "in_sync", "0"}, {"sdb5", "in_sync", "1"}}});
    ylib_testing::addMdArray({.md = 3, .raidDisks = 1, .activeDisks = 1,
                         .members = {{"sdc5", "in_sync", "0"}}});
    writeFile(ZELK_SPACE_MAP_FILE, goldenMap("pool_vg1.xml"));
    SPACE_INFO *head = nullptr;
    ASSERT_EQ(ZELKSpaceInfoEnum(7, &head), 4);
    EnumList list(head);
    const SPACE_INFO *pool = head->next->next->next;
    const std::string arrays = arraysOf(pool);
    // The members come back in the reverse of the order they were added in: sdb5 before sda5.
    EXPECT_EQ(arrays, "/dev/md2 4a8b6c1d:2e3f4a5b:6c7d8e9f:0a1b2c3d /dev/sdb5,/dev/sda5,;"
                      "/dev/md3 11111111:22222222:33333333:44444444 /dev/sdc5,;");
    // Each volume must report the same arrays and members as the pool, but through a list that is
    // not the pool's own.
    for (const SPACE_INFO *s = head; s != pool; s = s->next) {
        SCOPED_TRACE(s->szPath);
        EXPECT_EQ(arraysOf(s), arrays);
        EXPECT_NE(s->pRaidList, pool->pRaidList);
    }
}

TEST(SpaceEnum, NoFilesNoSpacesAndBadArguments)
{
    SPACE_INFO *head = nullptr;
    // With no map file the answer is an empty listing, not an error; compare the wrong root
    // element at the end of this test, which gives -1.
    EXPECT_EQ(ZELKSpaceInfoEnum(7, &head), 0);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(ZELKSpaceInfoGet("/dev/md2", &head), 0);
    EXPECT_EQ(head, nullptr);

    SPACE_INFO *stale = ZELKSpaceInfoAlloc();
    ASSERT_NE(stale, nullptr);
    EnumList owned(stale);
    // A second pointer goes into the call, so the test can see that a refused head is neither
    // replaced nor freed and that its owner still holds a valid record.
    SPACE_INFO *held = stale;
    EXPECT_EQ(ZELKSpaceInfoEnum(7, &held), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    EXPECT_EQ(held, stale);
    // The head is still null here, so it is the null filter, and below it the null path, that
    // these calls refuse.
    EXPECT_EQ(ZELKSpaceInfoFilter(nullptr, &head), -1);
    EXPECT_EQ(ZELKSpaceInfoGet(nullptr, &head), -1);

    // A pool whose entry has no group is not listed.
    writeFile(ZELK_SPACE_MAP_FILE,
              "<spaces>\n<space path=\"/dev/vg2\" reference=\"@storage_pool\" >\n<device>\n"
              "<raid path=\"/dev/md6\" uuid=\"55555555:66666666:77777777:88888888\" "
              "level=\"raid1\" version=\"1.2\">\n</raid>\n</device>\n</space>\n</spaces>\n");
    SPACE_INFO *parsed = nullptr;
    // The parser does return this entry, with a null group, so it is the listing that drops it.
    ASSERT_EQ(ZELKSpaceMapFileParse(ZELK_SPACE_MAP_FILE, &parsed), 1);
    EnumList parsedList(parsed);
    EXPECT_EQ(parsed->type, ZELK_SPACE_TYPE_POOL);
    EXPECT_EQ(parsed->pVG, nullptr);
    EXPECT_EQ(ZELKSpaceInfoEnum(7, &head), 0);
    EXPECT_EQ(head, nullptr);

    writeFile(ZELK_SPACE_MAP_FILE, "<other>\n</other>\n");
    EXPECT_EQ(ZELKSpaceInfoEnum(7, &head), -1);
    EXPECT_EQ(head, nullptr);
}

TEST(SpaceEnum, ALayerDeviceFindsTheSpaceUnderIt)
{
    writePoolAndVolumeMap();
    writeFile(VSPACE_LAYER_STATUS_FILE,
              "u1=\"SPACE:/dev/md4,FCACHE:/dev/mapper/fc0,REFERENCE:/volume4\"\n");
    const std::string layer = "/dev/mapper/fc0";
    SPACE_FILTER filter{};
    // No entry of the map has this path; the status line ties it to /dev/md4. The later check on
    // szPath compares addresses, not text, so the call may not even point the caller's filter at
    // the path it found.
    filter.szPath = layer.c_str();
    SPACE_INFO *head = nullptr;
    ASSERT_EQ(ZELKSpaceInfoFilter(&filter, &head), 1);
    EnumList list(head);
    EXPECT_EQ(describe(head), std::vector<std::string>({kPlain}));
    EXPECT_STREQ(head->szTopLayerPath, "/dev/mapper/fc0");
    // The caller's filter is left as it was.
    EXPECT_EQ(filter.szPath, layer.c_str());

    SPACE_INFO *byGet = nullptr;
    EXPECT_EQ(ZELKSpaceInfoGet("/dev/mapper/fc0", &byGet), 1);
    EnumList got(byGet);
    EXPECT_EQ(describe(byGet), std::vector<std::string>({kPlain}));
}

TEST(SpaceEnum, SpacesBeingBuiltAreMergedIn)
{
    writeFile(ZELK_SPACE_MAP_FILE, goldenMap("volume_raid5_spare.xml"));
    // The test's own process plays the builder, because a building file counts only while the
    // process it names is alive.
    const pid_t me = getpid();
    const std::string pid = "pid=" + std::to_string(me) + "\n";
    // A new volume the map does not know yet, and a check of the mapped one.
    writeFile(buildingFile(me, 1), pid + "path=/volume2\nspace_type=1\ndevice_type=2\nstep=6\n"
                                      "build_task=1\npool_path=/dev/md5\n"
                                      "disks=/dev/sda3,/dev/sdb3\nraid_level=2\n");
    // The path key holds the reference, /volume1, which matches the mapped space, so this file
    // updates that record instead of adding one.
    writeFile(buildingFile(me, 2), pid + "path=/volume1\nspace_type=1\ndevice_type=2\nstep=3\n"
                                      "build_task=3\npool_path=/dev/md2\n");
    // The third file names a process that has ended: /volume9 must not be listed.
    const pid_t gone = endedPid();
    writeFile(buildingFile(gone, 1), "pid=" + std::to_string(gone) +
                                      "\npath=/volume9\nspace_type=1\nbuild_task=1\n");

    SPACE_INFO *head = nullptr;
    // Two records: /volume1 from the map, then /volume2 from its building file.
    ASSERT_EQ(ZELKSpaceInfoEnum(1, &head), 2);
    EnumList list(head);
    struct stat st;
    // The listing itself deletes the file of the ended builder, so listing is not a purely reading
    // operation.
    EXPECT_NE(lstat(buildingFile(gone, 1).c_str(), &st), 0);

    const SPACE_INFO *mapped = head;
    EXPECT_STREQ(mapped->szReference, "/volume1");
    EXPECT_EQ(mapped->status.state, ZELK_SPACE_STATE_BUILDING);
    EXPECT_EQ(mapped->status.buildTask, 3);
    // Masking tests this one flag and leaves the others free to vary.
    EXPECT_EQ(mapped->status.flags & 8, 8);
    EXPECT_EQ(mapped->builderPid, me);

    const SPACE_INFO *added = head->next;
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->next, nullptr);
    EXPECT_STREQ(added->szReference, "/volume2");
    EXPECT_EQ(added->status.state, ZELK_SPACE_STATE_BUILDING);
    EXPECT_EQ(added->status.buildTask, 1);
    ASSERT_NE(added->pRaidList, nullptr);
    ASSERT_NE(added->pRaidList->pRaid, nullptr);
    EXPECT_EQ(added->pRaidList->pRaid->raidDisks, 2);

    // The state a building file gives selects the mapped space too.
    const int building = ZELK_SPACE_STATE_BUILDING;
    SPACE_FILTER byState{};
    byState.pState = &building;
    SPACE_INFO *inWork = nullptr;
    // This works only if building files are merged before the state is compared. Both spaces
    // match, and the mapped one still comes first.
    EXPECT_EQ(ZELKSpaceInfoFilter(&byState, &inWork), 2);
    EnumList inWorkList(inWork);
    ASSERT_NE(inWork, nullptr);
    EXPECT_STREQ(inWork->szPath, "/dev/md2");

    // A pool-only listing leaves the new volume out.
    SPACE_INFO *poolsOnly = nullptr;
    EXPECT_EQ(ZELKSpaceInfoEnum(4, &poolsOnly), 0);
    EXPECT_EQ(poolsOnly, nullptr);

    // A live builder's file without its keys fails the whole call.
    writeFile(buildingFile(me, 3), "# nothing yet\nother=1\n");
    SPACE_INFO *failed = nullptr;
    // The map and the two good building files could still give two records, but the call hands out
    // no partial list.
    EXPECT_EQ(ZELKSpaceInfoEnum(1, &failed), -1);
    EXPECT_EQ(failed, nullptr);
}

TEST(SpaceEnum, APoolBeingExtendedMarksThePoolAndItsVolumes)
{
    writeFile(ZELK_SPACE_MAP_FILE, goldenMap("pool_vg1.xml"));
    const pid_t me = getpid();
    // One file naming the group's path has to mark four records: the pool and the three spaces in
    // it, none of which the file mentions.
    writeFile(buildingFile(me, 1), "pid=" + std::to_string(me) +
                                       "\npath=/dev/vg1\nspace_type=4\ndevice_type=6\nstep=8\n"
                                       "build_task=14\ndisks=/dev/sdd3\n");
    SPACE_INFO *head = nullptr;
    // The pool is known to the map: nothing is added after it.
    ASSERT_EQ(ZELKSpaceInfoEnum(7, &head), 4);
    EnumList list(head);
    EXPECT_EQ(describe(head), std::vector<std::string>({kLv1, kLv2, kLun, kPool}));
    for (const SPACE_INFO *s = head; s != nullptr; s = s->next) {
        SCOPED_TRACE(s->szPath);
        EXPECT_EQ(s->status.state, ZELK_SPACE_STATE_BUILDING);
        EXPECT_EQ(s->status.buildTask, 14);
        EXPECT_EQ(s->status.flags & 8, 8);
        EXPECT_EQ(s->builderPid, me);
        // While the pool is being extended, its volumes and LUN count as read-only along with the
        // pool.
        EXPECT_EQ(BlZELKSpaceIsReadOnly(s), 1);
    }
}

TEST(SpaceEnum, PoolLVNamesOfReferences)
{
    writeFile(ZELK_SPACE_MAP_FILE, goldenMap("pool_vg1.xml"));
    // This metadata ties LUN_0 to iscsi_0. Volume references need no such lookup, as /volume3
    // gives volume_3 by its number, but a LUN's name cannot be found without its group.
    writeFile("/dev/vg1/zelk_vg_reserved_area", poolMetaStore({{"iscsi_0", "LUN_0"}}));
    struct Case {
        const char *reference;
        const char *group;
        int rc;
        const char *name;
    } cases[] = {
        {"/volume3", nullptr, 0, "volume_3"},
        {"lv", nullptr, 0, "lv"},
        {"LUN_0", nullptr, -1, ""},
        {"LUN_0", "/dev/vg1", 0, "iscsi_0"},
        // Not in the metadata: the first number no volume of the pool has.
        {"LUN_9", "/dev/vg1", 0, "iscsi_1"},
        {"LUN_9", "/dev/vg2", -1, ""},
    };
    for (const Case &c : cases) {
        // A null group is shown as a dash, since a std::string cannot be built from a null
        // pointer.
        SCOPED_TRACE(std::string(c.reference) + " " + (c.group ? c.group : "-"));
        const SPACE_POOL_LV_NAME_GET request{c.reference, c.group};
        // Starting from zeros lets the refused cases show that the buffer still reads as an empty
        // string.
        char out[64] = {};
        EXPECT_EQ(ZELKSpacePoolLVNameGet(&request, out, sizeof out), c.rc);
        EXPECT_STREQ(out, c.name);
    }
    char tiny[4] = {};
    const SPACE_POOL_LV_NAME_GET request{"/volume12", nullptr};
    // The name volume_12 needs ten bytes with its terminator; a buffer of four makes the call
    // fail.
    EXPECT_EQ(ZELKSpacePoolLVNameGet(&request, tiny, sizeof tiny), -1);
    char out[64] = {};
    EXPECT_EQ(SpacePoolLVNewNameGet("/dev/md9", out, sizeof out), -1);
    // The earlier LUN_9 case got iscsi_1 as well: asking for a new name does not reserve it.
    EXPECT_EQ(SpacePoolLVNewNameGet("/dev/vg1", out, sizeof out), 0);
    EXPECT_STREQ(out, "iscsi_1");
}

} // namespace
