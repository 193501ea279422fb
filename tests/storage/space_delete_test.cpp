// Deleting spaces: a pool volume under the volume-group lock, a whole space
// in the order its parts depend on each other, and the refusals that keep a
// removal inside the pool.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "testing/support/fixtures/raid_spaces.h"
#include "testing/support/fixtures/space_records.h"
#include "testing/support/fixtures/storage.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/lvm_tools.h"
#include "testing/support/standins/md_arrays.h"
#include "testing/support/standins/standin_disks.h"
#include "testing/support/standins/sys_tree.h"
#include "ylib_error.h"
#include "zelk_space.h"
#include "zelk_vspace.h"

namespace {

using namespace ylib_testing;

// The tests read this file back whole, so a deletion that touched more than the volume's own entry
// would show.
const char kPoolStore[] = "/dev/vg1/zelk_vg_reserved_area";

// The pool vg1 with volume_1 and volume_3 on md2, running on sda5 with the
// pool's super block on sda, and the map an earlier rebuild wrote of it.
struct PoolOnMd2 {
    RaidSystem system;
    PoolOnMd2()
    {
        addRaidArray(2, {"sda5"});
        writeSpaceBlock({"/dev/sda"}, {.type = ZELK_SPACE_TYPE_POOL, .vgPath = "/dev/vg1",
                                       .vgUUID = "vg1-uuid", .designed = 1, .arrays = {2}});
        // The LVM state, the metadata image and the map have to name the same two volumes. A
        // mismatch would make the deletion tests start from a pool that contradicts itself.
        setLvmState({.groups = {{.name = "vg1", .uuid = "vg1-uuid", .size = 1000}},
                     .physicals = {{"/dev/md2", "vg1"}},
                     .logicals = {{"vg1", "volume_1", "lv-uuid-1", 100, "/dev/md2"},
                                  {"vg1", "volume_3", "lv-uuid-3", 100, "/dev/md2"}}});
        writeFile(kPoolStore, ylib_testing::poolMetaImage({{"volume_1", "/volume1"}, {"volume_3", "/volume3"}}, 2));
        makeDir("/etc/space", 0700);
        writeFile(ZELK_SPACE_MAP_FILE,
                  poolMapText(1, "vg1-uuid", "/dev/md2", raidArrayUuid(2), {"1", "3"}));
    }
};

std::vector<std::string> poolVolumes()
{
    SPACE_INFO *head = nullptr;
    const int pools = ZELK_SPACE_TYPE_POOL;
    // Zeroing the filter leaves every other criterion unset. It keeps a pointer to pools, which
    // therefore has to live until the call returns.
    SPACE_FILTER filter{};
    filter.pTypeMask = &pools;
    EXPECT_EQ(ZELKSpaceInfoFilter(&filter, &head), 1);
    SpacePtr list(head);
    std::vector<std::string> names;
    if (head != nullptr && head->pVG != nullptr)
        for (const LVM_LV_INFO *lv = head->pVG->pLVs; lv != nullptr; lv = lv->next)
            names.push_back(lv->szLVName);
    return names;
}

// Turns each call into one line of its arguments joined by spaces, without the program's name, so
// a whole run can be compared with a list of strings.
std::vector<std::string> argsOf(const StandinProgram &program)
{
    std::vector<std::string> lines;
    for (const ProgramCall &c : program.calls()) {
        std::string line;
        for (const std::string &a : c.args)
            line += (line.empty() ? "" : " ") + a;
        lines.push_back(line);
    }
    return lines;
}

TEST(SpaceDelete, APoolVolumeGoesWithItsMetadataPairAndTheMapIsRewritten)
{
    const PoolOnMd2 pool;
    const StandinProgram dm = dmsetupStandin();
    // Checks the starting point, so that the shorter list after the deletion proves a change.
    ASSERT_EQ(poolVolumes(), (std::vector<std::string>{"volume_1", "volume_3"}));

    ASSERT_EQ(ZELKSpaceDelete("/dev/vg1/volume_3"), 0);
    // One call for the one volume; a second removal or other arguments would fail the comparison.
    EXPECT_EQ(argsOf(pool.system.lvm.lvremove), std::vector<std::string>{"-f /dev/vg1/volume_3"});
    const LvmState state = lvmState();
    ASSERT_EQ(state.logicals.size(), 1u);
    EXPECT_EQ(state.logicals[0].name, "volume_1");
    // The entry is not cut out of the image. Its name becomes @deleted while its path and position
    // stay, and the count falls from 2 to 1.
    EXPECT_EQ(readFile(kPoolStore), ylib_testing::poolMetaImage({{"volume_1", "/volume1"}, {"@deleted", "/volume3"}}, 1));
    EXPECT_EQ(poolVolumes(), std::vector<std::string>{"volume_1"});
    // The map was rebuilt from the running pool: it still holds the pool on
    // md2 and its volume_1, and no longer volume_3.
    const std::string rebuilt = readFile(ZELK_SPACE_MAP_FILE);
    EXPECT_NE(rebuilt.find("/dev/vg1/volume_1"), std::string::npos);
    EXPECT_NE(rebuilt.find(raidArrayUuid(2)), std::string::npos);
    EXPECT_EQ(rebuilt.find("volume_3"), std::string::npos);
    // The volume-group lock was the one taken.
    EXPECT_EQ(::access(SpaceLockPathGet(ZELK_SPACE_LOCK_LVM_VG), F_OK), 0);
    // The device mapper is left alone as long as lvremove succeeds.
    EXPECT_TRUE(dm.calls().empty());

    // A path that names no space runs nothing and changes nothing.
    const std::size_t before = recordedCalls().size();
    const std::string map = readFile(ZELK_SPACE_MAP_FILE);
    // Deleting something that does not exist counts as done and returns 0; only the null path
    // further down is an error.
    EXPECT_EQ(ZELKSpaceDelete("/dev/vg1/volume_9"), 0);
    EXPECT_EQ(ZELKSpaceDelete("/dev/md9"), 0);
    EXPECT_EQ(readFile(ZELK_SPACE_MAP_FILE), map);
    for (std::size_t i = before; i < recordedCalls().size(); ++i)
        EXPECT_NE(recordedCalls()[i].program, "/sbin/lvremove");
    EXPECT_EQ(ZELKSpaceDelete(nullptr), -1);

    // The volume is gone even when the map cannot be rebuilt: that is only
    // logged, and the map stays as it was.
    const SyslogCapture log;
    // (The folder sits on a small file system of its own, filled up.)
    const ylib_testing::Volume full(ZELK_SPACE_TMP_DIR, 64 * 1024);
    // Written after the small file system is in place but before it is filled, so a known map is
    // there to compare with at the end.
    writeFile(ZELK_SPACE_MAP_FILE, map);
    {
        // Writes blocks of 4096 bytes until a write fails. With a size of 64 KiB that takes no
        // more than 16 blocks, and closing the file keeps the space used.
        const int fd = ::open("/tmp/space/filler", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::string chunk(4096, 'x');
        while (fd >= 0 && ::write(fd, chunk.data(), chunk.size()) > 0) {
        }
        if (fd >= 0)
            ::close(fd);
    }
    EXPECT_EQ(ZELKSpaceDelete("/dev/vg1/volume_1"), 0);
    EXPECT_TRUE(lvmState().logicals.empty());
    EXPECT_TRUE(log.waitFor("failed to re-dump files of space"));
    // A failed rebuild may not leave a shortened or empty map: the old text has to be there byte
    // for byte, even though it still names the deleted volume.
    EXPECT_EQ(readFile(ZELK_SPACE_MAP_FILE), map);
}

// When lvremove fails, the deletion falls back to removing the device node and the mapper device
// itself, then goes on to the metadata as usual.
TEST(SpaceDelete, AFailingLvremoveRemovesTheNodeAndMapperDeviceAndStillSucceeds)
{
    const PoolOnMd2 pool;
    const StandinProgram dm = dmsetupStandin();
    // An ordinary file stands for the device node, which is enough to see whether it gets removed.
    writeFile("/dev/vg1/volume_1", "");
    addMapperTarget("vg1-volume_1", "0 8 linear /dev/md2 0\n");
    failLvmTool("lvremove");

    ASSERT_EQ(ZELKSpaceDelete("/dev/vg1/volume_1"), 0);
    EXPECT_NE(::access("/dev/vg1/volume_1", F_OK), 0);
    EXPECT_FALSE(mapperTable("vg1-volume_1"));
    // The mapper name joins group and volume with a dash: vg1 and volume_1 give vg1-volume_1.
    EXPECT_EQ(argsOf(dm), std::vector<std::string>{"remove /dev/mapper/vg1-volume_1"});
    // The metadata store lies in the same folder as the removed node, so this shows that only the
    // one entry was taken and not the folder.
    EXPECT_EQ(::access(kPoolStore, F_OK), 0);
    // The entry is marked deleted although the tool failed, and this time it is the first slot
    // that changes while volume_3 keeps its place.
    EXPECT_EQ(readFile(kPoolStore), ylib_testing::poolMetaImage({{"@deleted", "/volume1"}, {"volume_3", "/volume3"}}, 1));
}

TEST(SpaceDelete, NoRemovalLeavesThePoolsFolder)
{
    const LvmStandins tools = lvmStandins();
    const StandinProgram dm = dmsetupStandin();
    // These two nodes are what a badly joined path could reach: one in the pool's own folder, the
    // other in a different group's.
    writeFile("/dev/vg1/volume_1", "");
    writeFile("/dev/vg2/volume_1", "");
    const std::size_t before = recordedCalls().size();
    // The rows spoil one part at a time: a pool with a trailing slash or a wrong name, an empty or
    // dotted volume name, a space, and full paths that leave the pool. Joining /dev/ and vg1, for
    // example, would give the group's whole folder.
    struct Case {
        const char *pool;
        const char *lv;
    } cases[] = {
        {"/dev/vg1/", "volume_1"}, {"/dev/", "vg1"}, {"/dev/vg1", ""}, {"/dev/vg1", "/dev/vg1/"},
        {"/dev/vg1", "."}, {"/dev/vg1", ".."}, {"/dev/vgx", "volume_1"}, {"/volume1", "x"},
        {"/dev/vg1", "a b"},
        // A path of another group, or one that only ends in the pool's name,
        // is not a volume of this pool.
        {"/dev/vg1", "/dev/vg2/volume_1"}, {"/dev/vg1", "vg2/volume_1"},
        {"/dev/vg1", "/dev/vg1/../vg2/volume_1"}, {"/dev/vg1", "/dev/vg1//volume_1"},
        {"/dev/vg1", "/volume1/volume_1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pool) + " " + c.lv);
        // Clears the error of the previous row, so a code left over from it cannot pass for this
        // one's.
        YLIBCErrorSet(0, "", 0);
        EXPECT_EQ(ZELKSpacePoolLVDelete(c.pool, c.lv), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
        // Its outcome is judged after the loop, by the unchanged number of calls and the two nodes
        // that are still there.
        SpacePoolLVForceRemove(c.pool, c.lv);
    }
    EXPECT_EQ(recordedCalls().size(), before);
    EXPECT_EQ(::access("/dev/vg1/volume_1", F_OK), 0);
    EXPECT_EQ(::access("/dev/vg2/volume_1", F_OK), 0);
}

TEST(SpaceDelete, AWholeSpaceGoesLayersGroupArraysThenPhysicalVolumesAndLeavesOtherDisksAlone)
{
    const RaidSystem system;
    const StandinProgram dm = dmsetupStandin();
    // sdq1 is listed as well, so the code gets to see the disk that it has to leave alone.
    ProcFileLines partitions("/proc/partitions",
                             "major minor  #blocks  name\n\n"
                             "   8        0  976762584 sda\n"
                             "   8        5  976762584 sda5\n"
                             "   8       16  976762584 sdb\n"
                             "   8       21  976762584 sdb5\n"
                             "   8      225  976762584 sdq1\n"
                             "   9        2  976762584 md2\n");
    // Both members get the same listing, and its array UUID has to match the one in the layer
    // status line and in the space built below.
    const std::string listing = "/dev/sda5:\n          Magic : a92b4efc\n        Version : 1.2\n"
                                "     Array UUID : 11112222:33334444:55556666:77778888\n"
                                "     Raid Level : raid1\n   Raid Devices : 2\n"
                                "         Events : 7\n    Device Role : Active device 0\n";
    setMdadmListing("sda5", listing);
    setMdadmListing("sdb5", listing);
    addMdArray({.md = 2, .level = 1, .members = {{"sda5", "in_sync", "0"}, {"sdb5", "in_sync", "1"}}});
    // vg1 on md2 is the space's; vg9 on the USB disk's sdq1 is not.
    setLvmState({.groups = {{.name = "vg1", .uuid = "vg1-uuid"}, {.name = "vg9", .uuid = "vg9-uuid"}},
                 .physicals = {{"/dev/md2", "vg1"}, {"/dev/sdq1", "vg9"}},
                 .logicals = {{"vg1", "lv", "lv-uuid", 100, "/dev/md2"},
                              {"vg9", "usbshare", "usb-uuid", 100, "/dev/sdq1"}}});
    makeDir("/etc/space", 0700);
    writeFile(VSPACE_LAYER_STATUS_FILE,
              "11112222:33334444:55556666:77778888=\"SPACE:/dev/md2,SNAPSHOT_ORG:/dev/mapper/vol1-origin,"
              "REFERENCE:/volume1\"\n");
    // The live mapper device for the snapshot layer on md2, which has to be taken down before the
    // array can stop.
    addMapperTarget("vol1-origin", "0 8 snapshot-origin /dev/md2\n");

    // Built by hand rather than read from the system, so its paths and UUID have to agree with the
    // array, the LVM state and the layer file set up above.
    SpacePtr space = makeSpace({.path = "/dev/md2",
                                .reference = "/volume1",
                                .arrays = {{.path = "/dev/md2",
                                            .members = {"/dev/sda5", "/dev/sdb5"},
                                            .uuid = "11112222:33334444:55556666:77778888"}}});
    std::snprintf(space->szSnapshotLayerPath, 128, "/dev/mapper/vol1-origin");
    space->pVG = makeVolumeGroup("/dev/vg1", "vg1-uuid");
    YLIBCSzListPush(&space->pVG->pPVList, "/dev/md2");

    ASSERT_EQ(SpaceDeleteOne(space.get()), 0);
    // The layers first, the group before its arrays stop.
    std::vector<std::string> order;
    // Keeps only the steps whose order matters here, namely layer removal, group removal and array
    // stop. Scans and queries by the same tools are skipped.
    for (const ProgramCall &c : recordedCalls()) {
        const std::string first = c.args.empty() ? "" : c.args[0];
        if (c.program == "/sbin/dmsetup" && first == "remove")
            order.push_back("dmsetup remove " + c.args[1]);
        else if (c.program == "/sbin/vgremove")
            order.push_back("vgremove");
        else if (c.program == "/sbin/mdadm" && first == "-S")
            order.push_back("mdadm -S " + c.args[1]);
    }
    // Has to be an ASSERT, because the next line reads order[0].
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], "dmsetup remove vol1-origin");
    const auto vg = std::find(order.begin(), order.end(), "vgremove");
    const auto stop = std::find(order.begin(), order.end(), "mdadm -S /dev/md2");
    // Both steps must have been found before their positions are compared: if the stop were
    // missing, its iterator would be the end and vg < stop would hold by accident.
    EXPECT_TRUE(vg != order.end() && stop != order.end() && vg < stop);
    // Either outcome is accepted, a deleted file or one left empty; what counts is that no layer
    // line remains.
    EXPECT_EQ(::access(VSPACE_LAYER_STATUS_FILE, F_OK) == 0 ? readFile(VSPACE_LAYER_STATUS_FILE) : "", "");
    EXPECT_FALSE(mdArrayRunning(2));

    // The map was rebuilt from what still runs: no space is left.
    ASSERT_EQ(::access(ZELK_SPACE_MAP_FILE, F_OK), 0);
    EXPECT_EQ(readFile(ZELK_SPACE_MAP_FILE).find("/dev/md2"), std::string::npos);
    SPACE_INFO *rebuilt = nullptr;
    // A map without spaces still parses without error and gives an empty list.
    EXPECT_EQ(ZELKSpaceMapFileParse(ZELK_SPACE_MAP_FILE, &rebuilt), 0);
    const SpacePtr rebuiltList(rebuilt);
    EXPECT_EQ(spacePaths(rebuilt), std::vector<std::string>{});

    const LvmState state = lvmState();
    // Of the two groups one is left, and the remaining physical volume shows that it is vg9 on the
    // USB disk.
    EXPECT_EQ(state.groups.size(), 1u);
    EXPECT_EQ(state.physicals, (std::vector<LvmPhysical>{{"/dev/sdq1", "vg9"}}));
    // The other disk is looked at, never removed from.
    for (const ProgramCall &c : recordedCalls()) {
        // Only the removal tools and mdadm are checked, since other programs may name the disk
        // while they scan.
        if (c.program != "/sbin/pvremove" && c.program != "/sbin/vgremove" &&
            c.program != "/sbin/lvremove" && c.program.find("mdadm") == std::string::npos)
            continue;
        for (const std::string &a : c.args) {
            // mdadm -E only reads a disk's super block, so it may name sdq1; other mdadm calls may
            // not.
            if (c.program.find("mdadm") != std::string::npos && c.args[0] == "-E")
                continue;
            // Searches inside each argument, so a full path such as /dev/sdq1 or /dev/vg9/usbshare
            // is caught too.
            EXPECT_EQ(a.find("sdq1"), std::string::npos) << c.program;
            EXPECT_EQ(a.find("vg9"), std::string::npos) << c.program;
        }
    }
}

} // namespace
