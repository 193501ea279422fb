#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/support/root/fixture.h"
#include "testing/support/standins/lvm_tools.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_devices.h"
#include "testing/support/standins/sys_tree.h"
#include "ylib_error.h"
#include "zelk_external_disk.h"
#include "zelk_lvm.h"

namespace {

using namespace ylib_testing;

// Joins the arguments of each recorded call with single blanks, in call order and without the
// program name. One argument holding a blank looks the same here as two arguments.
std::vector<std::string> callLines(const StandinProgram &program)
{
    std::vector<std::string> lines;
    for (const auto &call : program.calls()) {
        std::string line;
        for (const std::string &a : call.args)
            line += (line.empty() ? "" : " ") + a;
        lines.push_back(line);
    }
    return lines;
}

// A group path is "/dev/vg" and a number, with at most one plain volume name behind it.
// "/dev/vg12/iscsi_0" gives number 12 and name "iscsi_0"; a group alone succeeds with an empty
// name, while a trailing slash with no name is refused.
TEST(LvmPath, ParseTable)
{
    struct Case {
        const char *path;
        int result;
        int number;
        const char *lv;
    } cases[] = {
        {"/dev/vg2", 0, 2, ""},
        {"/dev/vg2/volume_1", 0, 2, "volume_1"},
        {"/dev/vg12/iscsi_0", 0, 12, "iscsi_0"},
        {"/dev/md2", -1, 0, ""},
        {"/dev/vg", -1, 0, ""},
        {"/dev/vg-1", -1, 0, ""},
        {"/dev/vg1/", -1, 0, ""},
        {"/dev/vg1/..", -1, 0, ""},
        {"/dev/vg1/a b", -1, 0, ""},
        {"/dev/vg1/a/b", -1, 0, ""},
        {"/dev/vg1/$(reboot)", -1, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        LVM_PATH_INFO info {};
        ASSERT_EQ(ZELKLvmPathParse(c.path, &info), c.result);
        // What a refused path leaves in info is not part of the contract tested here, so the
        // fields are compared after a success only.
        if (c.result != 0)
            continue;
        EXPECT_EQ(info.vgNum, c.number);
        EXPECT_EQ(std::string(info.szVGName), "vg" + std::to_string(c.number));
        EXPECT_EQ(std::string(info.szVGPath), "/dev/vg" + std::to_string(c.number));
        EXPECT_STREQ(info.szLVName, c.lv);
    }
}

// A group record carries a count of its holders, and freeing it gives up one hold. The memory goes
// with the last hold, so the record may still be read after the earlier frees.
TEST(LvmRecords, SharedGroupIsFreedByItsLastHolder)
{
    LVM_VG_INFO *vg = ZELKLvmVGInfoAlloc();
    ASSERT_NE(vg, nullptr);
    ASSERT_NE(vg->pPVList, nullptr);
    for (const char *name : {"volume_1", "volume_2"}) {
        LVM_LV_INFO *lv = LvmLVInfoAlloc();
        std::snprintf(lv->szLVName, sizeof lv->szLVName, "%s", name);
        // The list takes over the record: it is reached through the group from here on and has no
        // free of its own in this test. Appending keeps the order, which the copy below relies on.
        LvmLVInfoListAppend(&vg->pLVs, lv);
    }
    // The copy has its own nodes. It is freed before the group, which must still be able to free
    // the originals afterwards.
    LVM_LV_INFO *copy = LvmLVInfoListDup(vg->pLVs);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->szLVName, "volume_1");
    ASSERT_NE(copy->next, nullptr);
    EXPECT_STREQ(copy->next->szLVName, "volume_2");
    LvmLVInfoListFree(copy);
    // With 3 holders the first two frees just count down, 3 to 2 to 1, and the count can be read
    // after each. The third finds 1 and releases the record, so vg must not be touched after it.
    vg->refCount = 3;
    ZELKLvmVGInfoFree(vg);
    EXPECT_EQ(vg->refCount, 2);
    ZELKLvmVGInfoFree(vg);
    EXPECT_EQ(vg->refCount, 1);
    ZELKLvmVGInfoFree(vg); // frees (the sanitizer build sees a leak otherwise)
}

TEST(LvmListings, PhysicalVolumesAndTheVolumeOfAPhysicalVolume)
{
    // The script picks its answer by the columns asked for: pv_count marks the listing of physical
    // volumes, lv_name the lookup of the volume on one of them. The two queries also use different
    // separators, "|" and ":".
    StandinProgram pvs("/sbin/pvs",
                       "case \"$*\" in\n"
                       "*pv_count*) printf '  /dev/md20|vg3|U3|1  \\n  /dev/md3|||0\\n"
                       "  /dev/sdq1|other|U9|1\\n' ;;\n"
                       "*lv_name*) printf '  /dev/md20:vg3:volume_3:\\n  /dev/md2:vg1:volume_1:\\n"
                       "  /dev/md4:vg4::\\n  /dev/md5:vg5:..:\\n' ;;\n"
                       "esac\n");
    LVM_PV_SB_LIST *list = nullptr;
    // The return value is the number of physical volumes listed; one without a group counts too.
    ASSERT_EQ(ZELKLvmPVSbEnum(&list), 3);
    std::vector<std::string> got;
    for (LVM_PV_SB_LIST *n = list; n != nullptr; n = n->next)
        got.push_back(std::string(n->pPV->szPVName) + "," + n->pPV->szVGPath + "," +
                      n->pPV->szVGUUID + "," + std::to_string(n->pPV->pvCount));
    // The nodes come in reverse output order, as each is put in front. "/dev/md3" has no group and
    // keeps empty fields with count 0. The group "other" is not of the form vg and a number, so
    // its path stays empty although its UUID and count are kept.
    EXPECT_EQ(got, (std::vector<std::string>{"/dev/sdq1,,U9,1", "/dev/md3,,,0",
                                             "/dev/md20,/dev/vg3,U3,1"}));
    LvmPVSbListFree(list);

    struct Case {
        const char *pv;
        int result;
        const char *path;
    } cases[] = {
        {"/dev/md2", 0, "/dev/vg1/volume_1"},   // the md20 line comes first
        {"/dev/md20", 0, "/dev/vg3/volume_3"},
        {"/dev/md", -1, ""},
        {"/dev/md4", -1, ""},                    // a group without volumes
        {"/dev/md5", -1, ""},                    // a name no removal may take
    };
    // The device name must match as a whole: "/dev/md" is a prefix of several lines and still
    // finds nothing.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pv);
        // Starting from an empty buffer lets the failing cases show that no partial path was left
        // in it.
        char buf[256] = "";
        EXPECT_EQ(ZELKLvmGetLVPath(c.pv, buf, sizeof buf), c.result);
        EXPECT_STREQ(buf, c.path);
    }
    // A physical volume without a logical volume: nothing is run.
    StandinProgram lvremove("/sbin/lvremove", "exit 0\n");
    // The same device makes ZELKLvmGetLVPath return -1 above. For the removal, having no volume is
    // success, because there is nothing to take away.
    EXPECT_EQ(ZELKLvmRmLVPath("/dev/md4"), 0);
    EXPECT_TRUE(lvremove.calls().empty());
}

TEST(LvmListings, GroupsWithUnitsShortLinesAndAnEmptyPVList)
{
    // One enumeration asks vgs three kinds of question, told apart by their columns: the groups,
    // then the physical volumes and the logical volumes of a group. The vg9 line has four fields
    // instead of five, so it is dropped and the count is 1.
    StandinProgram vgs("/sbin/vgs",
                       "case \"$*\" in\n"
                       "*vg_extent_size*) printf '  vg1|U1|1000B|400B|4194304B\\n  vg9|U9|1B|1B\\n' ;;\n"
                       "*'pv_name /dev/vg1'*) printf '  /dev/md2\\n  /dev/md3  \\n' ;;\n"
                       "*lv_name*) printf '  volume_1|L1|600\\n' ;;\n"
                       "esac\n");
    ylib_testing::StandinProgram info("/bin/get_key_value", "echo yes");
    LVM_VG_SB_LIST *list = nullptr;
    ASSERT_EQ(ZELKLvmVGSbEnum(&list), 1);
    ASSERT_NE(list, nullptr);
    const LVM_VG_SB *vg = list->pVG;
    EXPECT_STREQ(vg->szVGName, "vg1");
    EXPECT_STREQ(vg->szVGPath, "/dev/vg1");
    // The sizes are printed with a unit, "1000B", and stored as plain byte numbers, 1000.
    EXPECT_EQ(vg->size, 1000u);
    EXPECT_EQ(vg->free, 400u);
    EXPECT_EQ(vg->extentSize, 4194304u);
    ASSERT_EQ(vg->pPVList->nItem, 2);
    // The blanks that follow this name in the output must be trimmed, or later comparisons by
    // device path would miss it.
    EXPECT_STREQ(YLIBCSzListGet(vg->pPVList, 1), "/dev/md3");
    ASSERT_NE(vg->pLVs, nullptr);
    // vgs prints just the volume's name; the path is built from the group's path and that name.
    EXPECT_STREQ(vg->pLVs->szLVPath, "/dev/vg1/volume_1");
    EXPECT_EQ(vg->pLVs->size, 600u);
    // A null member is left out of the comparison, so this filter matches on the physical volume
    // alone, and the second entry of a group's list is enough.
    LVM_VG_SB_FILTER byPV {nullptr, "/dev/md3"};
    LVM_VG_SB *found = nullptr;
    EXPECT_EQ(ZELKLvmVGSbListSearch(list, &byPV, &found), 1);
    // The result points into the list and is no copy. It must not be freed by itself and is no
    // longer valid once the list is freed.
    EXPECT_EQ(found, vg);
    LVM_VG_SB_FILTER none {"U7", "/dev/md7"};
    EXPECT_EQ(ZELKLvmVGSbListSearch(list, &none, &found), 0);
    // A search without a match also clears the result, so the pointer found by the previous search
    // does not linger.
    EXPECT_EQ(found, nullptr);
    ZELKLvmVGSbListFree(list);

    // A group whose physical volumes cannot be listed fails the enumeration.
    StandinProgram empty("/sbin/vgs", "case \"$*\" in\n"
                                      "*vg_extent_size*) printf '  vg1|U1|1000B|400B|4194304B\\n' ;;\n"
                                      "esac\n");
    // The old value points to the freed list; clearing it makes the null check below say something
    // about the failed call.
    list = nullptr;
    // The physical volume query here prints nothing and exits with 0. The missing output alone
    // fails the enumeration, without any bad exit code.
    EXPECT_EQ(ZELKLvmVGSbEnum(&list), -1);
    EXPECT_EQ(list, nullptr);
}

// Zero and -1 must stay distinct: 0 means that vgs worked and named no group, -1 that some query
// failed. A failure in any of the three queries discards the whole list, even when usable lines
// came before it.
TEST(LvmListings, AFailingVgsIsAFailureNotAnEmptyList)
{
    ylib_testing::StandinProgram info("/bin/get_key_value", "echo yes");
    // The line break here is a real one, placed inside the single quotes of the script's printf.
    // These texts must therefore hold no single quote and no percent sign.
    const char *group = "  vg1|U1|1000B|400B|4194304B\n";
    const char *pvs = "  /dev/md2\n";
    const char *lvs = "  volume_1|L1|600\n";
    struct Case {
        const char *name;
        std::string groups, groupsExit, physicals, physicalsExit, logicals, logicalsExit;
        int result;
        bool withVolumes; // the one group listed keeps its logical volume
    } cases[] = {
        {"no groups", "", "0", pvs, "0", lvs, "0", 0, false},
        {"the group listing fails", "", "5", pvs, "0", lvs, "0", -1, false},
        {"the group listing fails after a line", group, "5", pvs, "0", lvs, "0", -1, false},
        {"the physical volumes cannot be listed", group, "0", pvs, "5", lvs, "0", -1, false},
        // A group kept without its volumes would drop them from the map.
        {"the logical volumes cannot be listed", group, "0", pvs, "0", lvs, "5", -1, false},
        {"every listing works", group, "0", pvs, "0", lvs, "0", 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The script is built anew for each case, giving every query its own output and exit code,
        // so one query can fail while the others work.
        StandinProgram vgs("/sbin/vgs", "case \"$*\" in\n"
                                        "*vg_extent_size*) printf '" + c.groups + "'; exit " + c.groupsExit + " ;;\n"
                                        "*'pv_name /dev/vg1'*) printf '" + c.physicals + "'; exit " + c.physicalsExit + " ;;\n"
                                        "*lv_name*) printf '" + c.logicals + "'; exit " + c.logicalsExit + " ;;\n"
                                        "esac\n");
        LVM_VG_SB_LIST *list = nullptr;
        EXPECT_EQ(ZELKLvmVGSbEnum(&list), c.result);
        // Covers both the empty result and the failures: in either case the list stays null and
        // there is nothing to free.
        if (c.result <= 0) {
            EXPECT_EQ(list, nullptr);
            continue;
        }
        ASSERT_NE(list, nullptr);
        EXPECT_STREQ(list->pVG->szVGName, "vg1");
        EXPECT_EQ(list->pVG->pPVList->nItem, 1);
        EXPECT_EQ(list->pVG->pLVs != nullptr, c.withVolumes);
        ZELKLvmVGSbListFree(list);
    }
}

TEST(LvmRemoveAll, OnlyTheSpaceOwnVolumesAndPassesEnd)
{
    ylib_testing::writeFile(ZELK_PORT_CONF,
                            "internalportcfg=\"0xf\"\nusbportcfg=\"0x10000\"\n");
    StandinProgram lvm("/sbin/lvm", "exit 0\n");
    // pvremove reports success but every volume stays listed.
    StandinProgram pvs("/sbin/pvs",
                       "printf '  /dev/md2|vg1|U1|1\\n  /dev/sda5|||0\\n  /dev/sdq1|vg7|U7|1\\n"
                       "  /dev/md3|vg2|U2|1\\n'\n");
    StandinProgram pvremove("/sbin/pvremove", "exit 0\n");
    StandinProgram vgremove("/sbin/vgremove", "exit 0\n");
    // The push gets the address of the list pointer and may change it, so the list is used and
    // freed through this variable. "/dev/sdb5" is named here but never listed by pvs, and no
    // command may be run for it.
    PYLIBSZLIST own = YLIBCSzListAlloc(128);
    for (const char *d : {"/dev/md2", "/dev/sda5", "/dev/sdb5"})
        YLIBCSzListPush(&own, d);
    // The volumes are still listed at the end, yet the result is 0: running out of passes is not
    // reported as a failure.
    EXPECT_EQ(ZELKLvmPVRemoveAll(own), 0);
    const std::vector<std::string> removed = callLines(pvremove);
    // Four listed: at most five passes, each removing only the space's own.
    ASSERT_EQ(removed.size(), 10u);
    for (std::size_t i = 0; i < removed.size(); ++i)
        EXPECT_EQ(removed[i], i % 2 == 0 ? "-ff -y /dev/sda5" : "-ff -y /dev/md2"); // listing order reversed
    // "/dev/sdq1" in vg7 and "/dev/md3" in vg2 are listed as well, but are not in the given list,
    // so their groups must not be named in a removal.
    for (const std::string &line : callLines(vgremove))
        EXPECT_EQ(line, "-f /dev/vg1");
    YLIBCSzListFree(own);
    EXPECT_EQ(ZELKLvmPVRemoveAll(nullptr), -1);
}

TEST(LvmRemove, RefusedPathsRunNothing)
{
    StandinProgram lvremove("/sbin/lvremove", "exit 0\n");
    StandinProgram vgremove("/sbin/vgremove", "exit 0\n");
    StandinProgram pvremove("/sbin/pvremove", "exit 0\n");
    EXPECT_EQ(ZELKLvmLVRemove("/dev/vg1", "a b"), -1);
    EXPECT_EQ(ZELKLvmLVRemove("/dev/vg1", ".."), -1);
    EXPECT_EQ(ZELKLvmLVRemove("/dev/vg1", ""), -1);
    // The first argument has to be a group alone; a path that already names a volume is refused
    // even though the second name is fine.
    EXPECT_EQ(ZELKLvmLVRemove("/dev/vg1/x", "y"), -1);
    EXPECT_EQ(ZELKLvmVGRemove("/dev/"), -1);
    EXPECT_EQ(ZELKLvmVGRemove("/dev/vg1/"), -1);
    EXPECT_EQ(ZELKLvmVGRemove("/dev/vg1;rm -rf /"), -1);
    EXPECT_EQ(ZELKLvmPVRemove("/dev/md2 /dev/md3"), -1);
    // A malformed device gives -1, unlike a well-formed one without a volume, for which the same
    // function returns 0.
    EXPECT_EQ(ZELKLvmRmLVPath("/dev/md2`reboot`"), -1);
    EXPECT_TRUE(lvremove.calls().empty());
    EXPECT_TRUE(vgremove.calls().empty());
    EXPECT_TRUE(pvremove.calls().empty());
    EXPECT_EQ(ZELKLvmLVRemove("/dev/vg1", "volume_1"), 0);
    EXPECT_EQ(callLines(lvremove), (std::vector<std::string>{"-f /dev/vg1/volume_1"}));
}

TEST(LvmRmLVPath, CompanionsGoFirstThenTheVolumeGroupAndPhysicalVolume)
{
    // The pauses are not waited for, but they still appear in the trace that is counted at the
    // end.
    skipPauses();
    ylib_testing::SyslogCapture log;
    const LvmStandins tools = lvmStandins();
    // The unmount of this one point fails, which puts a failure in the middle of the walk over the
    // companions.
    const StandinProgram umount = umountStandin({"/volume1/@snap2"});
    setLvmState({{{"vg1", "U1", 1000, 400}},
                 {{"/dev/md2", "vg1"}},
                 {{"vg1", "volume_1", "L1", 600, "/dev/md2"},
                  {"vg1", "volume_1s1", "L2", 100, "/dev/md2"},
                  {"vg1", "volume_1s2", "L3", 100, "/dev/md2"}}});
    for (const char *point : {"/volume1/@snap1", "/volume1/@snap2", "/volume1/@snap3"})
        ylib_testing::makeDir(point);
    // The volume itself, an aufs over a companion, a volume whose name only
    // begins like it, and a companion whose device holds a blank: none of
    // them is a companion to unmount.
    const ylib_testing::MountTableLines mounts(
        "/dev/vg1/volume_1 /volume1 ext4 rw 0 0\n"
        "/dev/vg1/volume_1s1 /volume1/@snap1 ext4 ro 0 0\n"
        "/dev/vg1/volume_1s1 /volume1/@snap1/view aufs rw 0 0\n"
        "/dev/vg1/volume_1s2 /volume1/@snap2 ext4 ro 0 0\n"
        "/dev/vg1/volume_10 /volume10 ext4 rw 0 0\n"
        "/dev/vg1/volume_1s\\0403 /volume1/@snap3 ext4 ro 0 0\n");
    // One failed unmount does not change the result; what counts is that the volume, group and
    // physical volume go.
    EXPECT_EQ(ZELKLvmRmLVPath("/dev/md2"), 0);

    std::vector<std::string> calls;
    for (const auto &call : ylib_testing::recordedCalls()) {
        std::string line = call.program;
        for (const std::string &a : call.args)
            line += " " + a;
        calls.push_back(line);
    }
    // The order runs from the dependent parts to what they rest on: each companion is unmounted
    // and removed, then the volume itself, then the group, then the physical volume. The pvs query
    // has to come first, as it supplies the volume's path for "/dev/md2".
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "/sbin/pvs -o pv_name,vg_name,lv_name,origin --noheading --separator :",
                         "/bin/umount -f -k /volume1/@snap1",
                         "/sbin/lvremove -f /dev/vg1/volume_1s1",
                         "/bin/umount -f -k /volume1/@snap2", // fails: the walk goes on
                         "/sbin/lvremove -f /dev/vg1/volume_1s2",
                         "/sbin/lvremove -f /dev/vg1/volume_1",
                         "/sbin/vgremove -f /dev/vg1",
                         "/sbin/pvremove -f /dev/md2",
                     }));
    EXPECT_EQ(lvmState(), LvmState{});
    EXPECT_TRUE(log.waitFor("Failed to /bin/umount -f -k /volume1/@snap2"));
    EXPECT_FALSE(std::filesystem::exists("/volume1/@snap1"));
    // The mount point is removed even though its unmount was reported as failed.
    EXPECT_FALSE(std::filesystem::exists("/volume1/@snap2"));
    // In the mount table "\0403" is the escape "\040" for a blank followed by the digit 3, so the
    // device reads "volume_1s 3". Such a name is passed over, and its mount point stays.
    EXPECT_TRUE(std::filesystem::exists("/volume1/@snap3"));
    // One pause after each unmount, before its mount point goes.
    int pauses = 0;
    for (const TraceEntry &e : trace())
        pauses += e.call == "sleep" && e.detail == "seconds=1";
    EXPECT_EQ(pauses, 2);
}

TEST(LvmRemove, GroupItsPhysicalVolumesAndItsDeviceNodes)
{
    ylib_testing::SyslogCapture log;
    // Without /dev/mapper there is nothing to read.
    EXPECT_EQ(LvmMapperRemove("/dev/vg1"), -1);
    EXPECT_TRUE(log.waitFor("Failed to opendir /dev/mapper"));
    const LvmStandins tools = lvmStandins();
    const StandinProgram dmsetup = dmsetupStandin();
    setLvmState({{{"vg1", "U1", 1000, 400}, {"vg10", "U10", 1000, 400}},
                 {{"/dev/md2", "vg1"}, {"/dev/md3", "vg1"}, {"/dev/md10", "vg10"}},
                 {{"vg1", "volume_1", "L1", 600, "/dev/md2"},
                  {"vg10", "volume_1", "L9", 600, "/dev/md10"}}});
    // vg10 begins like vg1 and must survive the removal of vg1. "vg1-volume_2" has no volume in
    // the state, which shows that targets are found by their names in /dev/mapper and not by
    // asking LVM.
    for (const char *target : {"vg1-volume_1", "vg1-volume_2", "vg10-volume_1", "vg1-a b"})
        addMapperTarget(target, "0 2048 linear /dev/md2 384\n");
    ylib_testing::writeFile("/dev/vg1/volume_1", "");
    // A path that is no group is refused before dmsetup is run.
    EXPECT_EQ(LvmMapperRemove("/dev/md2"), -1);
    EXPECT_TRUE(dmsetup.calls().empty());

    PYLIBSZLIST pvs = YLIBCSzListAlloc(128);
    for (const char *pv : {"/dev/md2", "/dev/md3"})
        YLIBCSzListPush(&pvs, pv);
    EXPECT_EQ(ZELKLvmRemove("/dev/vg1", pvs), 0);
    EXPECT_EQ(callLines(tools.vgremove), (std::vector<std::string>{"-f /dev/vg1"}));
    EXPECT_EQ(callLines(tools.pvremove),
              (std::vector<std::string>{"-ff -y /dev/md2", "-ff -y /dev/md3"}));
    std::vector<std::string> removed = callLines(dmsetup);
    // Directory entries come in no fixed order, so the removals are sorted before they are
    // compared.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{"remove vg1-volume_1", "remove vg1-volume_2"}));
    EXPECT_FALSE(mapperTable("vg1-volume_1"));
    // The match includes the hyphen after the group name: "vg1-" fits "vg1-volume_1" but not
    // "vg10-volume_1".
    EXPECT_TRUE(mapperTable("vg10-volume_1"));
    EXPECT_TRUE(mapperTable("vg1-a b")); // a name no tool is given
    EXPECT_FALSE(std::filesystem::exists("/dev/vg1"));
    EXPECT_EQ(lvmState(), (LvmState{{{"vg10", "U10", 1000, 400}},
                                    {{"/dev/md10", "vg10"}},
                                    {{"vg10", "volume_1", "L9", 600, "/dev/md10"}}}));

    // A group that vgremove cannot remove: its physical volumes and nodes
    // still go.
    failLvmTool("vgremove");
    YLIBCSzListClear(pvs);
    YLIBCSzListPush(&pvs, "/dev/md10");
    // The failed vgremove is logged and the result is still 0, so a caller cannot tell from the
    // return value that the group is gone.
    EXPECT_EQ(ZELKLvmRemove("/dev/vg10", pvs), 0);
    EXPECT_TRUE(log.waitFor("failed to remove VG /dev/vg10"));
    EXPECT_FALSE(mapperTable("vg10-volume_1"));
    EXPECT_TRUE(lvmState().physicals.empty());
    YLIBCSzListFree(pvs);
    EXPECT_EQ(ZELKLvmRemove(nullptr, nullptr), -1);
}

TEST(LvmLVUUID, FirstLineTrimmedAndCutToTheBuffer)
{
    const LvmStandins tools = lvmStandins();
    setLvmState({{{"vg1", "U1", 1000, 400}},
                 {{"/dev/md2", "vg1"}},
                 {{"vg1", "volume_1", "Ab12-Cd34", 600, "/dev/md2"}}});
    char buf[64] = "";
    EXPECT_EQ(ZELKLvmLVUUIDGet("/dev/vg1/volume_1", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "Ab12-Cd34");
    // Five bytes hold four characters and the terminator, so "Ab12-Cd34" becomes "Ab12". Cutting
    // it short still counts as success.
    char shortBuf[5] = "";
    EXPECT_EQ(ZELKLvmLVUUIDGet("/dev/vg1/volume_1", shortBuf, sizeof shortBuf), 0);
    EXPECT_STREQ(shortBuf, "Ab12");
    // lvs prints nothing for a volume it does not know: the buffer stays.
    char kept[16] = "kept";
    // A return of 0 does not prove that a UUID was written. Callers have to set the buffer
    // beforehand to notice an unknown volume.
    EXPECT_EQ(ZELKLvmLVUUIDGet("/dev/vg1/volume_9", kept, sizeof kept), 0);
    EXPECT_STREQ(kept, "kept");
    // The path is the last argument and has no marker in front, so one beginning with "-" would be
    // taken as an option; "-o/dev/vg1" is among the refused paths below.
    EXPECT_EQ(callLines(tools.lvs).front(), "--noheading -o lv_uuid /dev/vg1/volume_1");

    struct Case {
        const char *path;
        int length;
    } refused[] = {
        {nullptr, 16}, {"/dev/vg1/volume_1", 0}, {"/dev/vg1/a b", 16},
        {"/dev/vg1/$(reboot)", 16}, {"/dev/vg1/x;reboot", 16}, {"-o/dev/vg1", 16},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.path != nullptr ? c.path : "NULL");
        // Clears the code left by the previous case, so each refusal has to set it itself.
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKLvmLVUUIDGet(c.path, kept, c.length), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    }
    // The three calls belong to the three accepted requests above; the six refused ones added
    // none.
    EXPECT_EQ(tools.lvs.calls().size(), 3u);
}

TEST(LvmRemoveAll, RemovalsEmptyTheSpaceAndTheNextPassEnds)
{
    ylib_testing::writeFile(ZELK_PORT_CONF,
                            "internalportcfg=\"0xf\"\nusbportcfg=\"0x10000\"\n");
    const LvmStandins tools = lvmStandins();
    // The space's array in its group and a member partition without one;
    // another space's array and a USB disk's volume, each in a group.
    const LvmState others {{{"vg2", "U2", 1000, 400}, {"vg7", "U7", 1000, 400}},
                           {{"/dev/md3", "vg2"}, {"/dev/sdq1", "vg7"}},
                           {{"vg2", "volume_2", "L2", 600, "/dev/md3"}}};
    LvmState all = others;
    all.groups.insert(all.groups.begin(), {"vg1", "U1", 1000, 400});
    all.physicals.insert(all.physicals.begin(), {{"/dev/md2", "vg1"}, {"/dev/sda5", ""}});
    all.logicals.insert(all.logicals.begin(), {"vg1", "volume_1", "L1", 600, "/dev/md2"});
    setLvmState(all);
    PYLIBSZLIST own = YLIBCSzListAlloc(128);
    for (const char *d : {"/dev/md2", "/dev/sda5", "/dev/sdb5"})
        YLIBCSzListPush(&own, d);
    EXPECT_EQ(ZELKLvmPVRemoveAll(own), 0);
    EXPECT_EQ(lvmState(), others);
    // One call is enough, because "/dev/sda5" belongs to no group.
    EXPECT_EQ(callLines(tools.vgremove), (std::vector<std::string>{"-f /dev/vg1"}));
    EXPECT_EQ(callLines(tools.pvremove),
              (std::vector<std::string>{"-ff -y /dev/sda5", "-ff -y /dev/md2"}));
    // The second pass finds none of the space's own and ends.
    EXPECT_EQ(callLines(tools.lvm), (std::vector<std::string>{"pvscan", "pvscan"}));

    // A scan that fails ends the removal before anything is listed.
    setLvmState(all);
    failLvmTool("lvm");
    EXPECT_EQ(ZELKLvmPVRemoveAll(own), -1);
    // Both calls date from the first run, one for each pass; the failed scan added no third.
    EXPECT_EQ(tools.pvs.calls().size(), 2u);
    EXPECT_EQ(lvmState(), all);
    YLIBCSzListFree(own);
}

} // namespace
