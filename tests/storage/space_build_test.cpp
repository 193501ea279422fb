/*
 * Exercises the reading of building files, small key=value files in /tmp/space named after the
 * process that builds a space. One group of tests writes such files by hand and checks the chain
 * of SPACE_BUILD_INFO read from them, which files are deleted on the way, and the SPACE_INFO
 * records made from the same text. Another feeds made-up progress files and array state to the
 * step-by-step progress measuring. Chains go to an owning pointer right after the call that fills
 * them, so an ASSERT that leaves the test early still frees them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/file_state.h"
#include "testing/support/compare/list_items.h"
#include "testing/support/fixtures/space_records.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/md_arrays.h"
#include "testing/support/standins/sys_tree.h"
#include "ylib_error.h"
#include "ylib_proc.h"
#include "zelk_space.h"

namespace {

using namespace ylib_testing;

struct BuildChainDelete {
    // unique_ptr calls this only for a non-null pointer, so a chain that stayed empty needs no
    // check here.
    void operator()(SPACE_BUILD_INFO *p) const { SpaceBuildInfoListFree(p); }
};
using BuildChain = std::unique_ptr<SPACE_BUILD_INFO, BuildChainDelete>;



// Whether a file is kept depends on the process number in its name. Both building files carry the
// same text with this live process's pid, yet the one named after the ended process has to go.
TEST(SpaceBuildFiles, LiveBuildersAreReadDeadOnesRemoved)
{
    const pid_t me = getpid();
    const pid_t gone = endedPid();
    // The text holds two oddities on purpose: an empty entry between the commas of disks, and a
    // key the reader does not know. Neither may fail the reading.
    const std::string pairs = "pid=" + std::to_string(me) +
                              "\npath=/volume2\nspace_type=1\ndevice_type=2\nstep=6\n"
                              "build_task=1\nis_add_spare=1\npool_path=/dev/md3\n"
                              "building_devices=/dev/md3\ndisks=/dev/sda3,,/dev/sdb3\n"
                              "raid_level=4\nunknown=7\n";
    writeFile(buildingFile(me, 1), pairs);
    writeFile(buildingFile(gone, 1), pairs);
    // This name also carries the ended process's number, so a looser match on the file name would
    // delete the file and fail the check below.
    const std::string oneNumber = "/tmp/space/space_building_" + std::to_string(gone);
    writeFile(oneNumber, pairs);
    writeFile("/tmp/space/space_mapping.xml", "<spaces>\n</spaces>\n");
    // A link at a live builder's name is never followed.
    ASSERT_EQ(symlink("/etc/passwd", buildingFile(me, 2).c_str()), 0);

    SPACE_BUILD_INFO *head = nullptr;
    ASSERT_EQ(ZELKSpaceBuildFileGet(&head), 0);
    BuildChain chain(head);
    ASSERT_NE(head, nullptr);
    // One record only: the dead builder's file, the one-number name, the map and the link add
    // nothing to the chain.
    EXPECT_EQ(head->next, nullptr);
    EXPECT_EQ(head->builderPid, me);
    EXPECT_STREQ(head->szPath, "/volume2");
    EXPECT_EQ(head->spaceType, ZELK_SPACE_TYPE_VOLUME);
    EXPECT_EQ(head->devKind, ZELK_SPACE_DEV_MD);
    EXPECT_EQ(head->step, 6);
    EXPECT_EQ(head->buildTask, 1);
    EXPECT_EQ(head->addSpare, 1);
    EXPECT_STREQ(head->szPoolPath, "/dev/md3");
    EXPECT_EQ(listItems(head->pBuildingDevices), std::vector<std::string>({"/dev/md3"}));
    // The three comma-separated fields give two disks, because the empty middle one is dropped.
    EXPECT_EQ(listItems(head->pDisks), std::vector<std::string>({"/dev/sda3", "/dev/sdb3"}));
    // The file's number is not the RAID level itself: 4 reads back as ZELK_RAID_LEVEL_5.
    EXPECT_EQ(head->raidLevelBit, ZELK_RAID_LEVEL_5);

    EXPECT_TRUE(exists(buildingFile(me, 1)));
    EXPECT_FALSE(exists(buildingFile(gone, 1))) << "a dead builder's file stays";
    EXPECT_TRUE(exists(oneNumber)) << "a name with one number is not a building file";
    EXPECT_TRUE(exists("/tmp/space/space_mapping.xml"));
    EXPECT_TRUE(exists(buildingFile(me, 2)));
}

TEST(SpaceBuildFiles, MissingFolderEmptyFileAndBadHead)
{
    // This first call has to run before any writeFile, while /tmp/space does not exist yet. A
    // missing folder is a success with an empty chain, not an error.
    SPACE_BUILD_INFO *head = nullptr;
    EXPECT_EQ(ZELKSpaceBuildFileGet(&head), 0) << "no /tmp/space: no jobs";
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(ZELKSpaceBuildFileGet(nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);

    // A live builder's file that names none of the keys fails the reading.
    writeFile(buildingFile(getpid(), 1), "# nothing yet\nother=1\n");
    EXPECT_EQ(ZELKSpaceBuildFileGet(&head), -1);
    EXPECT_EQ(head, nullptr);
    // The record enumeration passes the reader's failure on and leaves its own output null, so a
    // caller has nothing to free.
    SPACE_INFO *spaces = nullptr;
    EXPECT_EQ(SpaceInfoEnumFromBuildFile(&spaces), -1);
    EXPECT_EQ(spaces, nullptr);

    // The chain head must start empty.
    writeFile(buildingFile(getpid(), 1), "path=/volume1\n");
    // The file is readable now, so the non-empty head is the only reason left for the call to
    // fail.
    SPACE_BUILD_INFO *held = SpaceBuildInfoAlloc();
    ASSERT_NE(held, nullptr);
    head = held;
    EXPECT_EQ(ZELKSpaceBuildFileGet(&head), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    // A refused call leaves the caller's pointer alone. The caller still owns the record, which is
    // why it is freed by hand below.
    EXPECT_EQ(head, held);
    SpaceBuildInfoListFree(held);
}

TEST(SpaceBuildFiles, AFolderLinkIsNotFollowed)
{
    // The name belongs to an ended process, so in a real folder this file would be removed. That
    // it survives shows the link was not followed.
    const std::string elsewhere = "/tmp/elsewhere/space_building_" + std::to_string(endedPid()) +
                                  "_1";
    writeFile(elsewhere, "path=/volume1\n");
    ASSERT_EQ(symlink("/tmp/elsewhere", "/tmp/space"), 0);
    // What lies behind a link is no folder of ours: no job counts as running.
    SPACE_BUILD_INFO *head = nullptr;
    EXPECT_EQ(ZELKSpaceBuildFileGet(&head), 0);
    EXPECT_EQ(head, nullptr);
    EXPECT_TRUE(exists(elsewhere)) << "nothing is removed through the link";
}

// The first push into an empty chain sets the head, and each later one goes in directly behind it:
// 1, then 1 2, then 1 3 2. Code that kept a pointer to the first record therefore stays valid.
TEST(SpaceBuildFiles, PushKeepsTheHeadFirst)
{
    SPACE_BUILD_INFO *a = SpaceBuildInfoAlloc(), *b = SpaceBuildInfoAlloc(),
                     *c = SpaceBuildInfoAlloc();
    ASSERT_TRUE(a && b && c);
    a->step = 1, b->step = 2, c->step = 3;
    SPACE_BUILD_INFO *head = nullptr;
    SpaceBuildInfoPush(&head, a);
    SpaceBuildInfoPush(&head, b);
    SpaceBuildInfoPush(&head, c);
    // Ownership is taken only after the pushes, since head is null until the first of them.
    BuildChain chain(head);
    std::vector<int> steps;
    for (const SPACE_BUILD_INFO *p = head; p != nullptr; p = p->next)
        steps.push_back(p->step);
    EXPECT_EQ(steps, std::vector<int>({1, 3, 2}));
}

// A process whose name is resize2fs, as while a file system grows; gone
// when the object is.
class ResizeToolRunning {
public:
    ResizeToolRunning()
    {
        pid_ = fork();
        if (pid_ == 0) {
            // bash replaces itself with sleep under the name resize2fs, so pid_ is the sleeping
            // process itself and killing it leaves no child of a shell behind.
            execl("/bin/bash", "bash", "-c", "exec -a resize2fs sleep 600",
                  static_cast<char *>(nullptr));
            // Reached only when execl fails. _exit ends the child without running the test
            // program's exit handlers or flushing its copied output buffers a second time.
            _exit(127);
        }
        // Ready once the process table shows the name; the bound only
        // catches a tool that never starts.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Running out of time is not reported here; the test that creates the object checks the
        // process count itself.
        while (YLIBCProcPsFind("resize2fs") != 1 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~ResizeToolRunning()
    {
        // The wait after the kill reaps the child. Without it a zombie would stay in the process
        // table until the test program ends.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    // A copy would signal the same process number again after the child was reaped, when the
    // system may have given that number to another process.
    ResizeToolRunning(const ResizeToolRunning &) = delete;
    ResizeToolRunning &operator=(const ResizeToolRunning &) = delete;

private:
    pid_t pid_ = -1;
};

// Steps treat the two counters in different ways: step 2 adds to them, steps 3, 5, 6 and 7 replace
// both, steps 8, 13 and 14 set only done, and steps 1 and 15 leave them alone.
TEST(SpaceBuildProgress, EachStepMeasuresItsWork)
{
    ylib_testing::SysTree sys;
    ylib_testing::addMdArray({.md = 2, .level = 10, .raidDisks = 4, .sync = {1, 10, 150}});
    // Byte counts come out in units of 1048576: 1073741824 of 2147483648 becomes 1024 of 2048, and
    // the 2097152 of 4194304 below becomes 2 of 4.
    writeFile("/tmp/zelkdd.sdq", "1073741824/2147483648\n");
    writeFile("/tmp/zelkdd.sdr", "2097152/4194304\n");
    writeFile("/tmp/mkfs.progress.md2", "120/400\n");
    // The resize readings are percentages against a total of 100. 42.7 is cut down to 42, and the
    // huge value for md3 is held at 100.
    writeFile("/tmp/resize2fs.progress.vg1.volume_1", "42.7\n");
    writeFile("/tmp/resize2fs.progress.md3", "1e30\n");
    ResizeToolRunning resize;
    ASSERT_EQ(YLIBCProcPsFind("resize2fs"), 1);

    // In the first row one list entry names two disks separated by a space, and both copies count:
    // done is 7 + 1024 + 2 = 1033 and total is 7 + 2048 + 4 = 2059. In the step 6 row md9 has no
    // progress file, and the figures are those of md2 alone.
    struct Case {
        int step;
        std::vector<std::string> devices;
        unsigned long long done, total; // from 7 and 7
    } cases[] = {
        {2, {"/dev/sdq /dev/sdr"}, 7 + 1024 + 2, 7 + 2048 + 4}, // copies are added
        {2, {"/dev/sdz"}, 7, 7},                                // no copy runs
        {3, {"/dev/md2"}, 10, 150},
        {5, {"/dev/md2"}, 10, 150},
        {6, {"/dev/md2", "/dev/md9"}, 120, 400},
        {7, {"/dev/vg1/volume_1"}, 42, 100},
        {7, {"/dev/md3"}, 100, 100}, // a reading past 100 is held there
        {8, {"/dev/md2"}, 1, 7},
        {13, {"/dev/md2"}, 1, 7},
        {14, {"/dev/md2"}, 0, 7},
        {1, {"/dev/md2"}, 7, 7},
        {15, {"/dev/md2"}, 7, 7},
        {8, {}, 7, 7}, // nothing to measure
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("step " + std::to_string(c.step));
        PYLIBSZLIST devices = YLIBCSzListAlloc(512);
        for (const std::string &d : c.devices)
            YLIBCSzListPush(&devices, d.c_str());
        // Starting both at 7 rather than 0 shows whether a step adds, replaces or does nothing.
        unsigned long long done = 7, total = 7;
        SpaceBuildProgressGet(c.step, devices, &done, &total);
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(total, c.total);
        // total still holds the first call's result here. With a null done nothing may be added:
        // in the first row a second adding would give 2059 + 2052 = 4111 instead of 2059.
        SpaceBuildProgressGet(c.step, devices, nullptr, &total);
        EXPECT_EQ(total, c.total);
        YLIBCSzListFree(devices);
    }
}

// A record of each building file, by its reference or path.
std::map<std::string, const SPACE_INFO *> byName(const SPACE_INFO *head)
{
    // The map holds pointers into the list, so the list has to outlive it. Two records with the
    // same key would collapse into one, which the caller's size check would notice.
    std::map<std::string, const SPACE_INFO *> found;
    for (; head != nullptr; head = head->next)
        found[head->type == ZELK_SPACE_TYPE_POOL ? head->szPath : head->szReference] = head;
    return found;
}

// Gives each member as path:status in list order, so one comparison covers the disks, their order
// and their states.
std::vector<std::string> members(const RAID_INFO *raid)
{
    std::vector<std::string> out;
    for (const RAID_DISK *d = raid->pMembers; d != nullptr; d = d->next)
        out.push_back(std::string(d->szDevPath) + ":" + std::to_string(d->status));
    return out;
}

TEST(SpaceBuildFiles, RecordsOfSpacesBeingBuilt)
{
    const pid_t me = getpid();
    // The volume on md2 is at step 6, so its record should take 120 and 400 from this file.
    writeFile("/tmp/mkfs.progress.md2", "120/400\n");
    const std::string pid = "pid=" + std::to_string(me) + "\n";
    // A new volume on a three-disk RAID 5 whose third disk is a spare.
    writeFile(buildingFile(me, 1), pid + "path=/volume1\nspace_type=1\ndevice_type=2\nstep=6\n"
                                      "build_task=1\nis_add_spare=1\npool_path=/dev/md2\n"
                                      "building_devices=/dev/md2\n"
                                      "disks=/dev/sda3,/dev/sdb3,/dev/sdc3\nraid_level=4\n");
    // A repair and a pool extension: both flag 8; the pool is listed by path.
    writeFile(buildingFile(me, 2), pid + "path=/volume3\nspace_type=1\ndevice_type=2\nstep=3\n"
                                      "build_task=3\npool_path=/dev/md4\n");
    writeFile(buildingFile(me, 3), pid + "path=/dev/vg1\nspace_type=4\ndevice_type=6\nstep=8\n"
                                      "build_task=14\nbuilding_devices=/dev/vg1\n"
                                      "disks=/dev/sdd3\n");
    // A new iSCSI LUN of task 2: no array from its disks.
    writeFile(buildingFile(me, 4), pid + "path=iSCSI_L1\nspace_type=2\ndevice_type=1\n"
                                      "build_task=2\npool_path=/dev/vg1\ndisks=/dev/sde3\n");

    SPACE_INFO *head = nullptr;
    ASSERT_EQ(SpaceInfoEnumFromBuildFile(&head), 0);
    // Owns the list for the rest of the test; the pointers taken from the map below are only
    // borrowed from it.
    SpacePtr list(head);
    const auto spaces = byName(head);
    ASSERT_EQ(spaces.size(), 4u);
    for (const auto &[name, s] : spaces) {
        SCOPED_TRACE(name);
        EXPECT_EQ(s->status.state, ZELK_SPACE_STATE_BUILDING);
        EXPECT_EQ(s->builderPid, me);
    }

    const SPACE_INFO *volume = spaces.at("/volume1");
    EXPECT_EQ(volume->type, ZELK_SPACE_TYPE_VOLUME);
    // A volume still being built is known by its reference alone, and its own path stays empty.
    EXPECT_STREQ(volume->szPath, "");
    EXPECT_STREQ(volume->szPoolPath, "/dev/md2");
    EXPECT_EQ(volume->devKind, ZELK_SPACE_DEV_MD);
    EXPECT_EQ(volume->status.flags, 0);
    EXPECT_EQ(volume->status.buildTask, 1);
    EXPECT_EQ(volume->status.buildStep, 6);
    EXPECT_EQ(volume->status.done, 120u);
    EXPECT_EQ(volume->status.total, 400u);
    ASSERT_NE(volume->pRaidList, nullptr);
    EXPECT_EQ(volume->pRaidList->next, nullptr);
    const RAID_INFO *array = volume->pRaidList->pRaid;
    // Three disks are listed and one is a spare, so the array counts 3 - 1 = 2 working disks.
    EXPECT_EQ(array->raidDisks, 2);
    EXPECT_EQ(array->levelBit, ZELK_RAID_LEVEL_5);
    EXPECT_STREQ(array->szDevPath, "");
    // Members come out in reverse of the file's order. The last disk listed is the spare, with
    // status 16, and the others have status 1.
    EXPECT_EQ(members(array),
              std::vector<std::string>({"/dev/sdc3:16", "/dev/sdb3:1", "/dev/sda3:1"}));

    const SPACE_INFO *repair = spaces.at("/volume3");
    EXPECT_EQ(repair->status.flags, 8);
    EXPECT_EQ(repair->status.buildTask, 3);
    // Its file lists no disks, so there is nothing to make an array from.
    EXPECT_EQ(repair->pRaidList, nullptr);
    // The repair, with flags 8, reads as read-only, while the LUN further down, with flags 0, does
    // not.
    EXPECT_EQ(BlZELKSpaceIsReadOnly(repair), 1);

    const SPACE_INFO *pool = spaces.at("/dev/vg1");
    EXPECT_EQ(pool->type, ZELK_SPACE_TYPE_POOL);
    // For a pool the one path of the file fills both the path and the pool path, and the reference
    // stays empty.
    EXPECT_STREQ(pool->szPoolPath, "/dev/vg1");
    EXPECT_STREQ(pool->szReference, "");
    EXPECT_EQ(pool->status.flags, 8);
    EXPECT_EQ(pool->status.done, 1u);
    // Disks alone do not make an array: this file names sdd3, but its task is an extension of an
    // existing pool.
    EXPECT_EQ(pool->pRaidList, nullptr);

    const SPACE_INFO *lun = spaces.at("iSCSI_L1");
    EXPECT_EQ(lun->type, ZELK_SPACE_TYPE_ISCSI);
    EXPECT_STREQ(lun->szPoolPath, "/dev/vg1");
    EXPECT_EQ(lun->status.flags, 0);
    EXPECT_EQ(lun->pRaidList, nullptr);
    EXPECT_EQ(BlZELKSpaceIsReadOnly(lun), 0);
}

TEST(SpaceBuildFiles, NewArrayWithoutASpare)
{
    SPACE_BUILD_INFO *build = SpaceBuildInfoAlloc();
    ASSERT_NE(build, nullptr);
    // Frees only the build record. The RAID list made from it is separate and is freed at the end
    // of the test.
    BuildChain owned(build);
    build->raidLevelBit = ZELK_RAID_LEVEL_1;
    YLIBCSzListPush(&build->pDisks, "/dev/sda3");
    YLIBCSzListPush(&build->pDisks, "/dev/sdb3");
    RAID_INFO_LIST *list = nullptr;
    SpaceBuildRaidInfoGet(build, &list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->pRaid->raidDisks, 2);
    EXPECT_EQ(list->pRaid->levelBit, ZELK_RAID_LEVEL_1);
    // Without the spare flag both disks count as working and have status 1, again in reverse of
    // the order they were pushed.
    EXPECT_EQ(members(list->pRaid), std::vector<std::string>({"/dev/sdb3:1", "/dev/sda3:1"}));
    ZELKRaidListFree(list);
}

} // namespace
