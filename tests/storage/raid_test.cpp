#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

#include "testing/support/compare/list_items.h"
#include "testing/support/compare/log_lines.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/loop_disk.h"
#include "testing/support/standins/md_arrays.h"
#include "testing/support/standins/sys_tree.h"
#include "ylib_error.h"
#include "zelk_external_disk.h"
#include "zelk_raid.h"

namespace {

using namespace ylib_testing;

// Array descriptions give sizes in KiB while the library reports bytes, so 500 in a description is
// expected back as 500 * 1024 = 512000.
constexpr unsigned long long KiB = 1024;

// Flattens the member chain so that one comparison covers names, status bits, slots and chain
// order. The status is printed in decimal: an in-sync /dev/sda5 in slot 0 becomes "/dev/sda5:1:0".
// The pointer is not checked, so callers must have a successful read behind them.
std::vector<std::string> memberNames(const RAID_INFO *raid)
{
    std::vector<std::string> names;
    for (const RAID_DISK *d = raid->pMembers; d != nullptr; d = d->next)
        names.push_back(std::string(d->szDevPath) + ":" + std::to_string(d->status) + ":" +
                        std::to_string(d->slot));
    return names;
}

// The slot is passed as text because a member may also carry the word "none" instead of a number.
MdMember inSync(const char *name, const char *slot) { return {name, "in_sync", slot}; }

// Adds one array per case to the same tree and reads it back. Earlier arrays stay in place while
// later ones are read, so every case needs an md number of its own, here 0 to 10.
TEST(RaidInfo, StatusLevelAndMembersOfRunningArrays)
{
    SysTree sys;
    struct Case {
        const char *what;
        MdArray array;
        int levelBit;
        // RAID 5 survives the loss of one member, so two of three in sync is degraded and two of
        // four is crashed. A member in error makes it crashed even though the other two of three
        // are in sync. RAID 0 and linear have no redundancy, so one empty slot is enough. RAID 10
        // follows statusWord: with every slot in sync, 1 still gives degraded and 2 crashed.
        int status;
        // In bytes. Cases that leave sizeKiB out expect 1024 * KiB, except RAID 0 and linear,
        // which have no member size and expect 0.
        unsigned long long memberSize;
        // The state words collapse to one status: "faulty,in_sync" is expected as 2, so faulty
        // outranks in sync, and "write_mostly,error" as 4. A spare that holds slot 3 is 8, while a
        // spare whose slot is "none" is 16 with slot -1.
        std::vector<std::string> members; // path:status:slot, chain order
    } cases[] = {
        {"RAID 1 of two slots, one in sync: degraded",
         {.md = 0, .level = 1, .raidDisks = 2, .sizeKiB = 500, .members = {inSync("sda5", "0")}},
         ZELK_RAID_LEVEL_1, ZELK_RAID_STATUS_DEGRADED, 500 * KiB, {"/dev/sda5:1:0"}},
        {"RAID 1 with both in sync: normal, members in reverse folder order",
         {.md = 1, .level = 1, .raidDisks = 2, .members = {inSync("sda5", "0"), inSync("sdb5", "1")}},
         ZELK_RAID_LEVEL_1, ZELK_RAID_STATUS_NORMAL, 1024 * KiB,
         {"/dev/sdb5:1:1", "/dev/sda5:1:0"}},
        {"RAID 5 of four slots, two in sync: crashed",
         {.md = 2, .level = 5, .raidDisks = 4, .members = {inSync("sda5", "0"), inSync("sdb5", "1")}},
         ZELK_RAID_LEVEL_5, ZELK_RAID_STATUS_CRASHED, 1024 * KiB,
         {"/dev/sdb5:1:1", "/dev/sda5:1:0"}},
        {"RAID 5 all slots filled, one member in error: crashed",
         {.md = 3, .level = 5, .raidDisks = 3,
          .members = {inSync("sda5", "0"), inSync("sdb5", "1"), {"sdc5", "write_mostly,error", "2"}}},
         ZELK_RAID_LEVEL_5, ZELK_RAID_STATUS_CRASHED, 1024 * KiB,
         {"/dev/sdc5:4:2", "/dev/sdb5:1:1", "/dev/sda5:1:0"}},
        {"RAID 5 with a faulty member that is also in sync, and a rebuilding spare: degraded",
         {.md = 4, .level = 5, .raidDisks = 3,
          .members = {inSync("sda5", "0"), {"sdb5", "faulty,in_sync", "1"}, inSync("sdc5", "2"),
                      {"sdd5", "spare", "3"}, {"sde5", "spare", "none"}}},
         ZELK_RAID_LEVEL_5, ZELK_RAID_STATUS_DEGRADED, 1024 * KiB,
         {"/dev/sde5:16:-1", "/dev/sdd5:8:3", "/dev/sdc5:1:2", "/dev/sdb5:2:1", "/dev/sda5:1:0"}},
        {"an array without member folders: crashed",
         {.md = 5, .level = 1, .raidDisks = 2}, ZELK_RAID_LEVEL_1, ZELK_RAID_STATUS_CRASHED,
         1024 * KiB, {}},
        {"RAID 0 missing a slot: crashed, no member size",
         {.md = 6, .level = 0, .raidDisks = 2, .members = {inSync("sda5", "0")}},
         ZELK_RAID_LEVEL_0, ZELK_RAID_STATUS_CRASHED, 0, {"/dev/sda5:1:0"}},
        {"linear missing a slot: crashed",
         {.md = 7, .level = -1, .raidDisks = 2, .members = {inSync("sdb5", "1")}},
         ZELK_RAID_LEVEL_LINEAR, ZELK_RAID_STATUS_CRASHED, 0, {"/dev/sdb5:1:1"}},
        {"RAID 10 takes the kernel's word, not the member count",
         {.md = 8, .level = 10, .raidDisks = 4,
          .members = {inSync("sda5", "0"), inSync("sdb5", "1"), inSync("sdc5", "2"),
                      inSync("sdd5", "3")},
          .statusWord = 1},
         ZELK_RAID_LEVEL_10, ZELK_RAID_STATUS_DEGRADED, 1024 * KiB,
         {"/dev/sdd5:1:3", "/dev/sdc5:1:2", "/dev/sdb5:1:1", "/dev/sda5:1:0"}},
        {"RAID 10 crashed by the kernel's word although all members are in sync",
         {.md = 9, .level = 10, .raidDisks = 2,
          .members = {inSync("sda5", "0"), inSync("sdb5", "1")}, .statusWord = 2},
         ZELK_RAID_LEVEL_10, ZELK_RAID_STATUS_CRASHED, 1024 * KiB,
         {"/dev/sdb5:1:1", "/dev/sda5:1:0"}},
        {"a version-0 array uses the size field even when it reads 0",
         {.md = 10, .level = 1, .raidDisks = 1, .majorVersion = 0, .minorVersion = 90,
          .sizeKiB = 0, .members = {inSync("sda5", "0")}},
         ZELK_RAID_LEVEL_1, ZELK_RAID_STATUS_NORMAL, 0, {"/dev/sda5:1:0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ylib_testing::addMdArray(c.array);
        const std::string path = "/dev/md" + std::to_string(c.array.md);
        RAID_INFO *raid = nullptr;
        // The lines below dereference raid, which starts as null, so the test must stop here if
        // the read fails.
        ASSERT_EQ(ZELKRaidInfoGet(path.c_str(), &raid), 1);
        EXPECT_EQ(raid->mdNum, c.array.md);
        EXPECT_STREQ(raid->szDevPath, path.c_str());
        // Reading an array leaves its UUID empty. ZELKRaidUUIDGet fetches it separately, by having
        // mdadm examine a member.
        EXPECT_STREQ(raid->szUUID, "");
        EXPECT_EQ(raid->levelBit, c.levelBit);
        EXPECT_EQ(raid->status, c.status);
        EXPECT_EQ(raid->memberSize, c.memberSize);
        EXPECT_EQ(raid->size, c.array.bytes);
        EXPECT_EQ(raid->sbMajor, c.array.majorVersion);
        EXPECT_EQ(raid->sbMinor, c.array.minorVersion);
        EXPECT_EQ(raid->raidDisks, c.array.raidDisks);
        // The chain runs opposite to the folders: sda5 and sdb5 in slots 0 and 1 come back as
        // "/dev/sdb5:1:1", then "/dev/sda5:1:0". Code that walks pMembers must not take the first
        // entry for slot 0.
        EXPECT_EQ(memberNames(raid), c.members);
        EXPECT_EQ(ZELKRaidIsDetected(path.c_str()), 1);
        ZELKRaidInfoFree(raid);
    }
}

// Separates the ways in which an array can be unavailable: a path that is refused, a stopped
// array, one that does not exist, and one whose level is unknown. The list calls are then run over
// the same mixture.
TEST(RaidInfo, RefusedPathsStoppedArraysAndUnknownLevels)
{
    SysTree sys;
    SyslogCapture log;
    // Only "/dev/md" followed by digits up to the end names an array here. A missing number, a
    // trailing letter, a space and the "md_d0" form are all refused.
    for (const char *path : {"/dev/md_d0", "/dev/sda", "/dev/md", "/dev/md1x", "/dev/md 1"}) {
        SCOPED_TRACE(path);
        RAID_INFO *raid = nullptr;
        // Cleared in each round, so the check below cannot pass on a code left by the path before.
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKRaidInfoGet(path, &raid), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_NO_DIR);
        EXPECT_EQ(raid, nullptr);
    }
    ylib_testing::addMdArray({.md = 0, .level = 1, .members = {inSync("sda1", "0"), inSync("sdb1", "1")}});
    ylib_testing::addMdArray({.md = 1, .level = 1, .members = {inSync("sda2", "0")}});
    // Level 4 is the unsupported one. All three of its slots are in sync, so the level alone makes
    // the read fail.
    ylib_testing::addMdArray({.md = 2, .level = 4, .raidDisks = 3,
                         .members = {inSync("sda3", "0"), inSync("sdb3", "1"), inSync("sdc3", "2")}});
    ylib_testing::addMdArray({.md = 3, .level = 5, .raidDisks = 2,
                         .members = {inSync("sda4", "0"), inSync("sdb4", "1")}});
    // md1 is added and then stopped, which differs from md9, never added at all: the first answers
    // 0, the second -1 with an open error.
    ylib_testing::stopMdArray(1);

    RAID_INFO *raid = nullptr;
    // A stopped array is not an error. The result is 0 and the pointer stays null, so a caller
    // must test for 1 before using raid.
    EXPECT_EQ(ZELKRaidInfoGet("/dev/md1", &raid), 0);
    EXPECT_EQ(raid, nullptr);
    EXPECT_EQ(ZELKRaidIsDetected("/dev/md1"), 0);
    EXPECT_EQ(ZELKRaidIsDetected("/dev/md9"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_OPEN);

    // A level the system does not know is a failure of its own, whatever
    // code an earlier call left behind.
    YLIBCErrorSetCode(YLIB_ERR_MISSING);
    EXPECT_EQ(ZELKRaidInfoGet("/dev/md2", &raid), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_GENERIC);
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"Not supported RAID level: 4"}));

    // Listing paths does not depend on the level, so md2 is included although its details cannot
    // be read. The stopped md1 is left out.
    PYLIBSZLIST paths = YLIBCSzListAlloc(128);
    ASSERT_EQ(ZELKRaidPathEnum(&paths), 0);
    EXPECT_EQ(ylib_testing::listItems(paths),
              (std::vector<std::string>{"/dev/md0", "/dev/md2", "/dev/md3"}));
    YLIBCSzListFree(paths);

    RAID_INFO_LIST *list = nullptr;
    // Cleared first because the enumeration succeeds and still sets a code. The return value 2
    // counts the arrays delivered, and YLIB_ERR_GENERIC tells that one was skipped.
    YLIBCErrorSetCode(0);
    ASSERT_EQ(ZELKRaidInfoEnum(&list), 2);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_GENERIC);
    // Both nodes are asserted before the names are compared, since a shorter list would otherwise
    // be dereferenced past its end.
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->next, nullptr);
    EXPECT_STREQ(list->pRaid->szDevPath, "/dev/md0");
    EXPECT_STREQ(list->next->pRaid->szDevPath, "/dev/md3");
    EXPECT_EQ(list->next->next, nullptr);
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"/dev/md2 of an unknown level left out"}));
    ZELKRaidListFree(list);
}

// Covers the two ends of enumeration: no arrays gives 0 and leaves the list null, whereas a null
// list argument gives -1 with a bad-parameter code.
TEST(RaidInfo, EnumerationOrderAndNoArrays)
{
    SysTree sys;
    RAID_INFO_LIST *list = nullptr;
    EXPECT_EQ(ZELKRaidInfoEnum(&list), 0);
    EXPECT_EQ(list, nullptr);
    for (int md : {0, 1, 2})
        ylib_testing::addMdArray({.md = md, .level = 1, .members = {inSync("sda1", "0")}});
    // With md0, md1 and md2 pushed in turn, the list grows as md0, then md0 md1, then md0 md2 md1,
    // because each later entry goes in right behind the head.
    ASSERT_EQ(ZELKRaidInfoEnum(&list), 3);
    std::vector<std::string> order;
    for (RAID_INFO_LIST *n = list; n != nullptr; n = n->next)
        order.push_back(n->pRaid->szDevPath);
    // The first pushed stays in front; the others follow newest first.
    EXPECT_EQ(order, (std::vector<std::string>{"/dev/md0", "/dev/md2", "/dev/md1"}));
    ZELKRaidListFree(list);
    EXPECT_EQ(ZELKRaidInfoEnum(nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
}

// Checks which sysfs folder belongs to a device node. The folder is chosen by the node's major and
// minor numbers and not by the 3 in its name, so the test can let a loop device play the part of
// /dev/md3.
TEST(RaidInfo, LargeVersionOneMembersAreSizedFromSysfs)
{
    SysTree sys;
    struct Case {
        const char *what;
        // The reader must look only below "Block devices:". In the second text major 7 is also a
        // character device called vcs, and a comment line stands before the entry that counts.
        const char *devices; // /proc/devices
        bool mdp;            // the loop major is named mdp
    } cases[] = {
        {"md array", "Character devices:\n  1 mem\n\nBlock devices:\n  7 loop\n254 mdp\n", false},
        {"partitionable array", "Character devices:\n  7 vcs\n\nBlock devices:\n  # comment\n  7 mdp\n", true},
    };
    // The backing image is 2 << 20 = 2097152 bytes, which is the array size the child expects to
    // read back.
    ylib_testing::LoopDisk node("/dev/md3", "/tmp/md3.img", 2 << 20);
    struct stat st {};
    ASSERT_EQ(::stat("/dev/md3", &st), 0);
    // The loop minor is not known in advance, so the folder names below are built from the node
    // itself.
    const unsigned min = minor(st.st_rdev);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ylib_testing::ProcFileLines devices("/proc/devices", c.devices);
        // Another process each time: the mdp major is kept once found.
        const std::string folder = c.mdp ? "/sys/block/md_d" + std::to_string(min >> 6)
                                         : "/sys/block/md" + std::to_string(min);
        // 3000000 KiB is 3072000000 bytes, more than a signed 32-bit integer can hold
        // (2147483647). The multiplication therefore has to be done in 64 bits.
        ylib_testing::writeFile(folder + "/md/component_size", "3000000\n");
        // The size field is 0 here, so the expected member size can come only from component_size.
        // The device is switched off because LoopDisk has already made the node at /dev/md3.
        ylib_testing::addMdArray({.md = 3, .level = 1, .raidDisks = 1, .sizeKiB = 0,
                             .members = {inSync("sda5", "0")}, .device = false});
        // The child reports through its exit status, 0 only when the result and both sizes are
        // right.
        EXPECT_EQ(ylib_testing::inChild([] {
                      RAID_INFO *raid = nullptr;
                      // The result is tested first, so raid is dereferenced only after a
                      // successful read.
                      const bool ok = ZELKRaidInfoGet("/dev/md3", &raid) == 1 &&
                                      raid->memberSize == 3000000ull * 1024 && raid->size == (2u << 20);
                      ZELKRaidInfoFree(raid);
                      return ok ? 0 : 1;
                  }),
                  0);
        ::unlink((folder + "/md/component_size").c_str());
    }
}

// Exercises the list functions on arrays built by hand, without a sysfs tree. Three arrays with
// different members, levels and rebuild states are set up so that each search case can match one
// array at most or must pass over a nearer one.
TEST(RaidInfo, ListPushDupCountAndSearch)
{
    ylib_testing::writeFile(ZELK_PORT_CONF, "internalportcfg=\"0xff\"\nusbportcfg=\"0x10000\"\n");
    // Builds an array that ZELKRaidListPush can take over. The slot is never set, which is why the
    // strings below all end in ":0".
    auto named = [](const char *path, std::vector<const char *> members, int rebuild, int level) {
        RAID_INFO *raid = ZELKRaidInfoAlloc();
        std::snprintf(raid->szDevPath, sizeof raid->szDevPath, "%s", path);
        raid->levelBit = level;
        raid->rebuild.state = rebuild;
        for (const char *m : members) {
            RAID_DISK *d = RaidDiskAlloc();
            std::snprintf(d->szDevPath, sizeof d->szDevPath, "%s", m);
            d->status = ZELK_RAID_DISK_IN_SYNC;
            // Members go in at the front of their chain, unlike arrays in a RAID_INFO_LIST:
            // pushing sdb1 and then sda1 leaves sda1 first.
            RaidDiskListPush(&raid->pMembers, d);
        }
        return raid;
    };
    RAID_INFO_LIST *list = nullptr;
    ASSERT_EQ(ZELKRaidListPush(&list, named("/dev/md0", {"/dev/sdb1", "/dev/sda1"}, 0, 2)), 0);
    ASSERT_EQ(ZELKRaidListPush(&list, named("/dev/md1", {"/dev/sdc5"}, 2, 4)), 0);
    // md2 has rebuild state 1 but level bit 1, which is RAID 0. It stands before md1 in the list,
    // so a search for a rebuilding array has to reject it and go on to md1.
    ASSERT_EQ(ZELKRaidListPush(&list, named("/dev/md2", {"/dev/sdd3"}, 1, 1)), 0);
    EXPECT_EQ(ZELKRaidListPush(&list, nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    std::vector<std::string> order;
    for (RAID_INFO_LIST *n = list; n != nullptr; n = n->next)
        order.push_back(n->pRaid->szDevPath);
    EXPECT_EQ(order, (std::vector<std::string>{"/dev/md0", "/dev/md2", "/dev/md1"}));

    // The copy holds the same members in reverse order, sdb1 before sda1. Anything that relies on
    // the first member, such as the search by partition number, can therefore answer differently
    // for a copy.
    RAID_INFO *copy = ZELKRaidInfoDup(list->pRaid);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(memberNames(list->pRaid), (std::vector<std::string>{"/dev/sda1:1:0", "/dev/sdb1:1:0"}));
    EXPECT_EQ(memberNames(copy), (std::vector<std::string>{"/dev/sdb1:1:0", "/dev/sda1:1:0"}));
    // The status argument is a mask, and a member counts when it has one of the bits: both members
    // are in sync, neither is a spare, and the count is 2.
    EXPECT_EQ(ZELKRaidDiskCount(copy->pMembers, ZELK_RAID_DISK_IN_SYNC | ZELK_RAID_DISK_SPARE), 2);
    EXPECT_EQ(ZELKRaidDiskCount(copy->pMembers, ZELK_RAID_DISK_FAULTY), 0);
    // A null chain also counts as 0, so only the error code tells it apart from a chain with no
    // match.
    EXPECT_EQ(ZELKRaidDiskCount(nullptr, 1), 0);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    // The original list is searched after this, so the copy must not share its member chain.
    ZELKRaidInfoFree(copy);
    EXPECT_EQ(ZELKRaidInfoDup(nullptr), nullptr);

    // The filter takes pointers to these values, since 0 is a real answer to "is it rebuilding"
    // and null has to mean that the question is not asked.
    const int zero = 0, one = 1, three = 3, four = 4;
    struct Case {
        const char *what;
        // In order: a path, the rebuild answer, the partition number of the first member, and how
        // the path is to be used. With flag 0 the path "/dev/md7" is ignored and rebuild 0 finds
        // md0; with the array-path flag the same values find nothing. A member path matches by
        // disk, so sdc1 finds the array holding sdc5.
        RAID_LIST_FILTER filter;
        const char *found; // nullptr: none
    } cases[] = {
        {"array path", {"/dev/md1", nullptr, nullptr, ZELK_RAID_FILTER_ARRAY_PATH}, "/dev/md1"},
        {"array path naming no array, with a rebuild answer too",
         {"/dev/md7", &zero, nullptr, ZELK_RAID_FILTER_ARRAY_PATH}, nullptr},
        {"member on the same disk", {"/dev/sdc1", nullptr, nullptr, ZELK_RAID_FILTER_MEMBER_PATH}, "/dev/md1"},
        {"member path not on any member disk", {"/dev/sde1", nullptr, nullptr, ZELK_RAID_FILTER_MEMBER_PATH}, nullptr},
        {"path of another kind is not used", {"/dev/md7", &zero, nullptr, 0}, "/dev/md0"},
        {"partition number of the first member", {nullptr, nullptr, &three, 0}, "/dev/md2"},
        {"partition number nobody has", {nullptr, nullptr, &four, 0}, nullptr},
        {"rebuilding RAID 5 waiting", {nullptr, &one, nullptr, 0}, "/dev/md1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RAID_INFO *found = nullptr;
        // The return value and the pointer are checked separately, because 0 is a valid outcome in
        // which no array is handed back.
        EXPECT_EQ(ZELKRaidListSearch(list, &c.filter, &found), c.found ? 1 : 0);
        if (c.found) {
            ASSERT_NE(found, nullptr);
            EXPECT_STREQ(found->szDevPath, c.found);
        }
    }
    // RAID 0 rebuilding does not count as rebuilding.
    RAID_LIST_FILTER rebuilding {nullptr, &one, nullptr, 0};
    RAID_INFO_LIST *onlyRaid0 = nullptr;
    ZELKRaidListPush(&onlyRaid0, named("/dev/md4", {"/dev/sda4"}, 1, 1));
    // No match is 0, while a search without a filter is refused with -1.
    EXPECT_EQ(ZELKRaidListSearch(onlyRaid0, &rebuilding, nullptr), 0);
    EXPECT_EQ(ZELKRaidListSearch(onlyRaid0, nullptr, nullptr), -1);
    ZELKRaidListFree(onlyRaid0);
    ZELKRaidListFree(list);
}

// The sync triples are the action flag, the amount done and the total. Arrays md0 and md1 count,
// giving 10 + 0 done of 100 + 50. The idle md2 has 7 of 70 in its files, so adding it by mistake
// would show as 17 of 220.
TEST(RaidInfo, RebuildProgressSumsRunningAndWaitingArrays)
{
    SysTree sys;
    ylib_testing::addMdArray({.md = 0, .level = 1, .members = {inSync("sda1", "0")}, .sync = {1, 10, 100}});
    ylib_testing::addMdArray({.md = 1, .level = 5, .members = {inSync("sda2", "0")}, .sync = {1, 0, 50}});
    ylib_testing::addMdArray({.md = 2, .level = 1, .members = {inSync("sda3", "0")}, .sync = {0, 7, 70}});
    PYLIBSZLIST paths = YLIBCSzListAlloc(128);
    for (const char *p : {"/dev/md0", "/dev/md1", "/dev/md2"})
        YLIBCSzListPush(&paths, p);
    // Both start at 1 to show that the call replaces the values: adding to them would give 11 and
    // 151.
    unsigned long long done = 1, total = 1;
    ASSERT_EQ(ZELKRaidRebuildProgressGet(paths, &done, &total), 0);
    EXPECT_EQ(done, 10u);
    EXPECT_EQ(total, 150u);

    RAID_INFO *raid = nullptr;
    ASSERT_EQ(ZELKRaidInfoGet("/dev/md1", &raid), 1);
    // The flag is set but nothing is done yet, which makes md1 waiting. Its total of 50 is still
    // reported and still belongs in the sum.
    EXPECT_EQ(raid->rebuild.state, ZELK_RAID_REBUILD_WAITING);
    EXPECT_EQ(raid->rebuild.total, 50u);
    ZELKRaidInfoFree(raid);

    // One array that cannot be read leaves both sums untouched.
    YLIBCSzListPush(&paths, "/dev/md9");
    // 77 matches neither the true sums nor a reset to 0, so either kind of write would be noticed.
    done = total = 77;
    EXPECT_EQ(ZELKRaidRebuildProgressGet(paths, &done, &total), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_OPEN);
    EXPECT_EQ(done, 77u);
    EXPECT_EQ(total, 77u);
    YLIBCSzListFree(paths);
}

} // namespace

namespace {

// The older format: the version has three parts, of which 0 and 90 are kept, the UUID is followed
// by a remark to be cut off, and "Preferred Minor" 0 becomes /dev/md0. The spaces after the device
// count must not disturb the number.
const char kListing090[] =
    "/dev/sda5:\n"
    "          Magic : a92b4efc\n"
    "        Version : 0.90.00\n"
    "           UUID : 3b8a1c2d:5e6f7a8b:9c0d1e2f:30415263 (local to host nas)\n"
    "  Creation Time : Mon Jan  1 00:00:00 2024\n"
    "     Raid Level : raid1\n"
    "   Raid Devices : 2   \n"
    "Preferred Minor : 0\n"
    "         Events : 42\n"
    "      Number   Major   Minor   RaidDevice State\n"
    "this     0       8        5        0      active sync   /dev/sda5\n"
    "   0     0       8        5        0      active sync   /dev/sda5\n";

// The newer format has two UUID lines, and the one wanted is "Array UUID", not "Device UUID". The
// array path comes from the number after the colon in the name: "nas:2" gives /dev/md2.
const char kListing12[] =
    "/dev/sdb5:\n"
    "          Magic : a92b4efc\n"
    "        Version : 1.2\n"
    "    Feature Map : 0x0\n"
    "     Array UUID : 11112222:33334444:55556666:77778888\n"
    "           Name : nas:2\n"
    "     Raid Level : raid5\n"
    "   Raid Devices : 4\n"
    "    Device UUID : aaaabbbb:ccccdddd:eeeeffff:00001111\n"
    "         Events : 7\n"
    "    Device Role : Active device 2\n";

TEST(RaidSuperblock, ListingsOfBothVersions)
{
    auto mdadm = ylib_testing::mdadmStandin();
    std::string spare = kListing12;
    // 15 is the length of "Active device 2". The spare listing differs only in that role, which is
    // expected as -1 where the active one gives 2.
    spare.replace(spare.find("Active device 2"), 15, "spare");
    struct Case {
        const char *what;
        std::string listing;
        int result;
        // Looked at only when the result is 1. An unknown level does not fail here as it does for
        // a running array: "raid4" is expected as RAID 5, and fields without a usable line stay 0
        // or empty.
        RAID_SUPERBLOCK want;
    } cases[] = {
        {"0.90", kListing090, 1,
         {0, 90, "3b8a1c2d:5e6f7a8b:9c0d1e2f:30415263", "/dev/md0", ZELK_RAID_LEVEL_1, 2, 0, 42}},
        {"1.2", kListing12, 1,
         {1, 2, "11112222:33334444:55556666:77778888", "/dev/md2", ZELK_RAID_LEVEL_5, 4, 2, 7}},
        {"1.2 spare", spare, 1,
         {1, 2, "11112222:33334444:55556666:77778888", "/dev/md2", ZELK_RAID_LEVEL_5, 4, -1, 7}},
        {"a UUID that is only a remark, an unknown level",
         "   UUID : (no uuid)\n Raid Level : raid4\n", 1,
         {0, 0, "", "", ZELK_RAID_LEVEL_5, 0, 0, 0}},
        {"no superblock: nothing printed", "", 0, {}},
        {"a version without a point", "Version : 1\n", -1, {}},
        {"a device role of another form", "Device Role : Journal\n", -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ylib_testing::setMdadmListing("sdq5", c.listing);
        RAID_SUPERBLOCK sb {};
        // An empty listing is 0, meaning no superblock, while a line that is present but malformed
        // is -1.
        ASSERT_EQ(ZELKRaidSuperblockGet("/dev/sdq5", &sb), c.result);
        if (c.result != 1)
            continue;
        EXPECT_EQ(sb.major, c.want.major);
        EXPECT_EQ(sb.minor, c.want.minor);
        EXPECT_STREQ(sb.szUUID, c.want.szUUID);
        EXPECT_STREQ(sb.szMdPath, c.want.szMdPath);
        EXPECT_EQ(sb.levelBit, c.want.levelBit);
        EXPECT_EQ(sb.raidDevices, c.want.raidDevices);
        EXPECT_EQ(sb.deviceRole, c.want.deviceRole);
        EXPECT_EQ(sb.events, c.want.events);
    }
    // Paths that are no plain device path never reach the tool.
    const std::size_t before = mdadm.calls().size();
    // The refused forms are shell characters, a space, a climb out of /dev, names starting with a
    // dash that mdadm could read as options, and an empty name. Examining, zeroing and stopping
    // must all refuse them.
    for (const char *bad : {"/dev/sda5; reboot", "/dev/sd a5", "/dev/../etc/passwd", "-S",
                            "/dev/-S", "/dev/"}) {
        SCOPED_TRACE(bad);
        RAID_SUPERBLOCK sb {};
        EXPECT_EQ(ZELKRaidSuperblockGet(bad, &sb), -1);
        EXPECT_EQ(RaidZeroSuperblock(bad), -1);
        EXPECT_EQ(ZELKRaidStop(bad), -1);
    }
    // An unchanged call count shows that the -1 came from the path check and not from a failing
    // mdadm.
    EXPECT_EQ(mdadm.calls().size(), before);
}

// Joins the arguments of each recorded call with single spaces, giving lines such as "-S /dev/md2"
// that can be compared in call order.
std::vector<std::string> mdadmCallLines(const ylib_testing::StandinProgram &mdadm)
{
    std::vector<std::string> lines;
    for (const auto &call : mdadm.calls()) {
        std::string line;
        for (const std::string &a : call.args)
            line += (line.empty() ? "" : " ") + a;
        lines.push_back(line);
    }
    return lines;
}

// Follows a complete removal. The UUID has to be read before the stop, because it is taken from a
// running array's member and then decides which partitions are zeroed.
TEST(RaidRemove, StopsThenZeroesExactlyThePartitionsWithTheUUID)
{
    SysTree sys;
    auto mdadm = ylib_testing::mdadmStandin();
    // Includes what the walk must cope with: a header, spaces after a name, whole disks and md2
    // itself. The last is never examined, as the expected calls show.
    ylib_testing::ProcFileLines partitions(
        "/proc/partitions",
        "major minor  #blocks  name\n\n"
        "   8        0  976762584 sda\n"
        "   8        5  976762584 sda5  \n"
        "   8       16  976762584 sdb\n"
        "   8       21  976762584 sdb5\n"
        "   8       37  976762584 sdc5\n"
        "   9        2  976762584 md2\n");
    // sdc5 gets a listing that differs only in the first group of the array UUID, so a comparison
    // of anything less than the whole UUID could wipe it.
    std::string other = kListing12;
    other.replace(other.find("11112222"), 8, "99998888");
    ylib_testing::setMdadmListing("sda5", kListing12);
    ylib_testing::setMdadmListing("sdb5", kListing12);
    ylib_testing::setMdadmListing("sdc5", other);
    ylib_testing::addMdArray({.md = 2, .level = 1, .members = {inSync("sda5", "0"), inSync("sdb5", "1")}});

    char uuid[64] = "";
    ASSERT_EQ(ZELKRaidUUIDGet("/dev/md2", uuid, sizeof uuid), 1);
    EXPECT_STREQ(uuid, "11112222:33334444:55556666:77778888");
    RAID_INFO *raid = nullptr;
    ASSERT_EQ(ZELKRaidInfoGet("/dev/md2", &raid), 1);
    // The UUID query above has already run mdadm, so its calls are counted here and cut off before
    // the comparison.
    const std::size_t before = mdadmCallLines(mdadm).size();
    ASSERT_EQ(ZELKRaidRemove(raid), 0);
    std::vector<std::string> calls = mdadmCallLines(mdadm);
    calls.erase(calls.begin(), calls.begin() + static_cast<long>(before));
    // The UUID from the member whose folder sorts last, the stop, then the
    // partition walk (whole disks asked too) zeroing only the UUID's own.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "-E /dev/sdb5", "-S /dev/md2", "-E /dev/sda", "-E /dev/sda5",
                         "--zero-superblock /dev/sda5", "-E /dev/sdb", "-E /dev/sdb5",
                         "--zero-superblock /dev/sdb5", "-E /dev/sdc5"}));
    EXPECT_FALSE(ylib_testing::mdArrayRunning(2));
    EXPECT_FALSE(ylib_testing::hasMdadmListing("sda5"));
    EXPECT_FALSE(ylib_testing::hasMdadmListing("sdb5"));
    EXPECT_TRUE(ylib_testing::hasMdadmListing("sdc5"));
    // Removing an array does not free its description, which remains the caller's.
    ZELKRaidInfoFree(raid);
}

// Covers the two cases in which zeroing must not happen: the array would still be running, or it
// is unknown which partitions belong to it.
TEST(RaidRemove, AFailedStopOrAMissingUUIDZeroesNothing)
{
    SysTree sys;
    auto mdadm = ylib_testing::mdadmStandin();
    ylib_testing::ProcFileLines partitions("/proc/partitions",
                                           "   8        5  976762584 sda5\n");
    ylib_testing::setMdadmListing("sda5", kListing12);
    ylib_testing::addMdArray({.md = 2, .level = 1, .members = {inSync("sda5", "0")}});
    RAID_INFO *raid = nullptr;
    ASSERT_EQ(ZELKRaidInfoGet("/dev/md2", &raid), 1);

    ylib_testing::failMdadmStop();
    EXPECT_EQ(ZELKRaidRemove(raid), -1);
    // The sequence ends with the stop. Zeroing after a failed stop would destroy superblocks of an
    // array still in use.
    EXPECT_EQ(mdadmCallLines(mdadm), (std::vector<std::string>{"-E /dev/sda5", "-S /dev/md2"}));
    EXPECT_TRUE(ylib_testing::hasMdadmListing("sda5"));
    ::unlink("/run/standin/mdadm/stop.fail");

    // A member without a superblock: no UUID, so the array is stopped and
    // no partition is touched.
    ylib_testing::setMdadmListing("sda5", "");
    ::unlink("/run/standin/mdadm/sda5.examine");
    char uuid[64] = "x";
    EXPECT_EQ(ZELKRaidUUIDGet("/dev/md2", uuid, sizeof uuid), -1);
    // A missing UUID does not make the removal fail: the same query gives -1 on its own, yet the
    // stop goes ahead and the result is 0.
    EXPECT_EQ(ZELKRaidRemove(raid), 0);
    const std::vector<std::string> calls = mdadmCallLines(mdadm);
    // A partition walk would have ended with an examine call, so a stop in last place shows that
    // no walk began.
    EXPECT_EQ(calls.back(), "-S /dev/md2");
    for (const std::string &c : calls)
        EXPECT_EQ(c.find("--zero-superblock"), std::string::npos) << c;
    ZELKRaidInfoFree(raid);

    // An array without members has no UUID to give.
    ylib_testing::addMdArray({.md = 3, .level = 1});
    // Cleared so that the code checked below must come from this query and not from the failed one
    // before it.
    YLIBCErrorSetCode(0);
    EXPECT_EQ(ZELKRaidUUIDGet("/dev/md3", uuid, sizeof uuid), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x6100);
    ylib_testing::stopMdArray(3);
    // Once stopped, the same array answers 0 instead of -1, so a caller can tell "not running"
    // from "running without a UUID".
    EXPECT_EQ(ZELKRaidUUIDGet("/dev/md3", uuid, sizeof uuid), 0);
}

} // namespace
