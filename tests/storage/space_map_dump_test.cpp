#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "testing/support/fixtures/raid_spaces.h"
#include "testing/support/fixtures/space_records.h"
#include "testing/support/fixtures/storage.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/loop_disk.h"
#include "testing/support/standins/lvm_tools.h"
#include "testing/support/sweeps/fault_sweep.h"
#include "testing/support/sweeps/kill_sweep.h"
#include "ylib_error.h"
#include "zelk_external_disk.h"
#include "zelk_space.h"

namespace {

using namespace ylib_testing;

constexpr char kVg1[] = "P00l1u-aaaa-bbbb";
constexpr char kVg3[] = "H1gh3u-cccc-dddd";

// A map entry of a volume on one array, as an earlier rebuild wrote it.
std::string oldVolume(int md, const std::string &reference)
{
    const std::string path = "/dev/md" + std::to_string(md);
    return "\t<space path=\"" + path + "\" reference=\"" + reference + "\" >\n\t\t<device>\n"
           "\t\t\t<raid path=\"" + path + "\" uuid=\"" + raidArrayUuid(md) +
           "\" level=\"raid1\" version=\"1.2\">\n\t\t\t</raid>\n\t\t</device>\n"
           "\t\t<reference>\n\t\t\t<volume path=\"" + reference + "\" dev_path=\"" + path +
           "\">\n\t\t\t</volume>\n\t\t</reference>\n\t</space>\n";
}

void writeOldMap(const std::vector<std::string> &spaces)
{
    std::string map = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n";
    for (const std::string &s : spaces)
        map += s;
    writeFile(ZELK_SPACE_MAP_FILE, map + "</spaces>\n");
}

// "path|reference|type|arrays|group|volumes" of each space the new map
// holds, sorted by path (the arrays too: the kernel lists them in its order).
std::vector<std::string> mapSpaces()
{
    SPACE_INFO *head = nullptr;
    EXPECT_GE(ZELKSpaceMapFileParse(ZELK_SPACE_MAP_FILE, &head), 0);
    const SpacePtr owned(head);
    std::vector<std::string> out;
    for (const SPACE_INFO *s = head; s != nullptr; s = s->next) {
        std::vector<std::string> arrays;
        for (const RAID_INFO_LIST *r = s->pRaidList; r != nullptr; r = r->next)
            arrays.push_back(std::string(r->pRaid->szDevPath + 5) + "=" + r->pRaid->szUUID);
        std::sort(arrays.begin(), arrays.end());
        std::string line = std::string(s->szPath) + "|" + s->szReference + "|" +
                           std::to_string(s->type) + "|";
        for (const std::string &a : arrays)
            line += a + " ";
        line += "|";
        if (s->pVG != nullptr) {
            line += std::string(s->pVG->szVGUUID) + (s->pVG->status ? " normal " : " crashed ") +
                    std::to_string(s->pVG->designedPVCount) + "|";
            for (const LVM_LV_INFO *lv = s->pVG->pLVs; lv != nullptr; lv = lv->next)
                line += std::string(lv->szLVName) + ":" + lv->szReference + ":" +
                        std::to_string(lv->type) + " ";
        }
        out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// "name|description|reuse id" of each record of the meta status file, sorted.
std::vector<std::string> metaRecords()
{
    std::istringstream in(readFile(ZELK_SPACE_META_FILE));
    std::vector<std::string> out;
    std::string name, desc, reuse;
    while (std::getline(in, name) && std::getline(in, desc) && std::getline(in, reuse)) {
        auto quoted = [](const std::string &line) {
            const std::size_t open = line.find('"');
            return line.substr(open + 1, line.size() - open - 2);
        };
        out.push_back(name.substr(1, name.size() - 2) + "|" + quoted(desc) + "|" + quoted(reuse));
    }
    std::sort(out.begin(), out.end());
    return out;
}

void expectWellFormedMap()
{
    const auto result = run({"xmllint", "--noout", ZELK_SPACE_MAP_FILE});
    EXPECT_EQ(result.status, 0) << result.err;
}

// The arrays, super blocks, pool and old map of the rebuild tests: a pool
// on two arrays, a high array on a group of its own, the system arrays,
// and three arrays whose map records must be kept.
void InstallPoolAndKeptArrays()
{
    addRaidArray(0, {"sda1", "sdb1"});
    addRaidArray(1, {"sda2", "sdb2"});
    addRaidArray(2, {"sda5", "sdb5"});
    addRaidArray(3, {"sdc5"});
    addRaidArray(101, {"sdd3"});
    const SpaceBlockSpec pool{.type = ZELK_SPACE_TYPE_POOL, .reuseId = "reuse-pool",
                         .description = "pool one", .vgPath = "/dev/vg1", .vgUUID = kVg1,
                         .designed = 2, .arrays = {2, 3}};
    writeSpaceBlock({"/dev/sda", "/dev/sdb", "/dev/sdc"}, pool);
    ylib_testing::setLvmState(LvmState{
        .groups = {{"vg1", kVg1, 100 * kMiB, 40 * kMiB}, {"vg3", kVg3, 50 * kMiB, 0}},
        .physicals = {{"/dev/md2", "vg1"}, {"/dev/md3", "vg1"}, {"/dev/md101", "vg3"}},
        .logicals = {{"vg1", "volume_1", "lv-u1", 10 * kMiB, "/dev/md2"},
                     {"vg1", "volume_2", "lv-u2", 10 * kMiB, "/dev/md2"},
                     // Not in the metadata: no reference, not the one before.
                     {"vg1", "iscsi_5", "lv-u5", 10 * kMiB, "/dev/md2"},
                     {"vg1", "iscsi_0", "lv-u0", 10 * kMiB, "/dev/md3"},
                     {"vg1", "zelk_vg_reserved_area", "lv-ur", kMiB, "/dev/md2"},
                     // A name no pool gives: left out, the pool kept.
                     {"vg1", "thin_7", "lv-u7", kMiB, "/dev/md3"},
                     {"vg3", "lv", "lv-u3", 50 * kMiB, "/dev/md101"}}});
    writeFile("/dev/vg1/zelk_vg_reserved_area",
              poolMetaStore({{"iscsi_0", "LUN_0"},
                             {"volume_1", "family photos"},
                             {"volume_2", "backups"}}));

    // md4 lost its members, md5's disk holds no block, md6's UUID cannot be
    // read: each keeps what the map knew. md9 no longer runs.
    addRaidArray(4, {});
    addRaidArray(5, {"sde5"});
    addRaidArray(6, {"sdf5"}, false);
    writeSpaceBlock({"/dev/sdf"}, {.reference = "/volume6", .arrays = {6}});
    writeOldMap({oldVolume(4, "/volume4"), oldVolume(5, "/volume5"), oldVolume(6, "/volume6"),
                 oldVolume(9, "/volume9")});
}

TEST(SpaceMapDump, ArraysBecomeSpacesOrJoinTheSpaceOfTheirGroup)
{
    RaidSystem system;
    InstallPoolAndKeptArrays();
    ASSERT_EQ(ZELKSpaceMapFileDump(), 5);
    const std::string u = " normal ";
    EXPECT_EQ(mapSpaces(),
              (std::vector<std::string>{
                  "/dev/md4|/volume4|1|md4=" + raidArrayUuid(4) + " |",
                  "/dev/md5|/volume5|1|md5=" + raidArrayUuid(5) + " |",
                  "/dev/md6|/volume6|1|md6=" + raidArrayUuid(6) + " |",
                  "/dev/vg1|@storage_pool|4|md2=" + raidArrayUuid(2) + " md3=" + raidArrayUuid(3) +
                      " |" + kVg1 + u + "2|volume_1:/volume1:1 volume_2:/volume2:1 iscsi_5::2 "
                      "iscsi_0:LUN_0:2 ",
                  // The reader takes the volume of a group that is no pool as
                  // the space's own reference.
                  "/dev/vg3/lv|/volume3|1|md101=" + raidArrayUuid(101) + " |" + kVg3 + u + "1|",
              }));
    const std::string map = readFile(ZELK_SPACE_MAP_FILE);
    EXPECT_EQ(map.find("/dev/md0"), std::string::npos);
    EXPECT_EQ(map.find("/dev/md1\""), std::string::npos);
    EXPECT_EQ(map.find("thin_7"), std::string::npos);
    EXPECT_NE(map.find("\t\t\t\t<volume path=\"/volume3\" dev_path=\"/dev/vg3/lv\">\n"),
              std::string::npos);
    expectWellFormedMap();
    EXPECT_EQ(metaRecords(), (std::vector<std::string>{"/dev/vg1/volume_1|family photos|",
                                                       "/dev/vg1/volume_2|backups|",
                                                       "/dev/vg1|pool one|reuse-pool",
                                                       "/dev/vg3/lv||"}));
}

// Each program the rebuild reads, ending badly at one of its calls: killed,
// another status with its whole listing, another status with nothing
// printed, its listing cut inside a line. The rebuild fails, and the map,
// its history copies and the meta status file stay as the last good
// rebuild left them: a dead reader's silence is no empty system.
TEST(SpaceMapDump, AReaderThatDoesNotEndWellFailsTheRebuildAndLeavesItsFiles)
{
    RaidSystem system;
    InstallPoolAndKeptArrays();
    ASSERT_EQ(ZELKSpaceMapFileDump(), 5);
    const std::vector<std::string> folders = {"/tmp/space", ZELK_SPACE_HISTORY_DIR};
    const State before = state(folders);
    struct Outcome {
        const char *what, *body;  // "$whole" runs the program's own stand-in
    };
    const Outcome killed{"killed", "kill -KILL $$"};
    const Outcome failed{"status 2, whole listing", "\"$whole\" \"$@\"; exit 2"};
    const Outcome silent{"status 2, nothing printed", "exit 2"};
    const Outcome cut{"cut inside a line", "\"$whole\" \"$@\" | head -c 2; exit 0"};
    struct Reader {
        const char *program, *call;  // the call of the program that ends badly
        std::vector<Outcome> outcomes;
    };
    // Every outcome for the arrays' reader, the two that look most like an
    // answer for the others.
    const Reader readers[] = {
        {ZELK_MDADM, "-E /dev/sdc5", {killed, failed, silent, cut}},
        {"/bin/get_key_value", "supportraid", {killed, cut}},
        {ZELK_LVM_VGS, "vg_extent_size", {killed, cut}},  // the groups
        {ZELK_LVM_VGS, "lv_name", {failed, cut}},
    };
    for (const Reader &r : readers) {
        const std::string whole = std::string(r.program) + ".whole";
        ASSERT_EQ(::rename(r.program, whole.c_str()), 0) << r.program;
        for (const Outcome &o : r.outcomes) {
            SCOPED_TRACE(std::string(r.program) + " " + r.call + ": " + o.what);
            const StandinProgram reader(r.program, "whole='" + whole + "'\n"
                                                   "case \"$*\" in\n"
                                                   "*'" + std::string(r.call) + "'*) " + o.body + " ;;\n"
                                                   "*) exec \"$whole\" \"$@\" ;;\n"
                                                   "esac\n");
            EXPECT_EQ(ZELKSpaceMapFileDump(), -1);
            EXPECT_EQ(state(folders), before);
        }
        ASSERT_EQ(::rename(whole.c_str(), r.program), 0) << r.program;
    }
    EXPECT_EQ(ZELKSpaceMapFileDump(), 5) << "the readers work again";
}

// The rebuild's sweep over its folders; its status as `as` makes it of
// the rebuild's success (a kill sweep's 0 or 1, or a fault sweep's reading
// of the error state too).
ylib_testing::Sweep rebuildSweep(int (*as)(bool) = [](bool ok) { return ok ? 0 : 1; })
{
    ylib_testing::Sweep sweep;
    sweep.folders = {ZELK_SPACE_TMP_DIR, ZELK_SPACE_HISTORY_DIR};
    sweep.operation = [as] {
        YLIBCErrorSetCode(0);
        return as(ZELKSpaceMapFileDump() == 5);
    };
    sweep.retry = [] { return ZELKSpaceMapFileDump() == 5 ? 0 : 1; };
    sweep.comparable = [](ylib_testing::State s) {
        static const std::regex copy(std::string(ZELK_SPACE_HISTORY_DIR) +
                                     "/space_history_[0-9]{8}_[0-9]{6}\\.xml");
        std::set<std::string> copies;
        for (auto it = s.begin(); it != s.end();) {
            if (std::regex_match(it->first, copy)) {
                copies.insert(it->second.body);
                it = s.erase(it);
            } else {
                ++it;
            }
        }
        std::string all;
        for (const std::string &c : copies)
            all += c + "----\n";
        s[std::string(ZELK_SPACE_HISTORY_DIR) + "/space_history_*.xml"].body = all;
        return s;
    };
    // Folder creations of the rebuild's own folders only: the stand-in
    // tools make folders of their own, and killing them is no power cut.
    sweep.kinds = {{.call = "rename"}, {.call = "chown"}, {.call = "start", .device = ""}};
    for (const char *folder : {ZELK_SPACE_TMP_DIR, ZELK_SPACE_LOCK_DIR, ZELK_SPACE_HISTORY_DIR})
        sweep.kinds.push_back({.call = "mkdir", .device = folder});
    sweep.maxPoints = ylib_testing::defaultMaxPoints();
    return sweep;
}

// The rebuild killed at each of its file replacements, folder creations,
// owner changes and program starts, then run again: the map, its history
// copy and the meta status file end as one unbroken rebuild leaves them,
// and no temporary file stays. The history copies are named by the second
// they were written in, so they are compared by what they hold.
// Swept both ways: the whole tree killed, as by a power cut, and each
// helper (a listing tool, a reader of the arrays) killed alone as it
// begins, which must fail the rebuild rather than write a map or history of
// what the dead helper did not say.
TEST(SpaceMapDumpKillSweep, KilledAnywhereThenRunAgainEndsAsAnUnbrokenRebuild)
{
    for (const ylib_testing::Kill kill : {ylib_testing::Kill::wholeTree, ylib_testing::Kill::helperAlone}) {
        SCOPED_TRACE(kill == ylib_testing::Kill::wholeTree ? "whole tree" : "helper alone");
        RaidSystem system;
        InstallPoolAndKeptArrays();
        ylib_testing::Sweep sweep = rebuildSweep();
        sweep.kill = kill;
        if (kill == ylib_testing::Kill::helperAlone) {
            // Every program start, whoever starts it, and the helpers' own
            // file replacements and owner changes. The helpers' outcomes
            // have a table of their own (above): a spread of their starts
            // is enough here, the suite's time in mind.
            sweep.kinds = {{.call = "rename"}, {.call = "chown"}, {.call = "start"}};
            sweep.maxPoints = 4;
        }
        const ylib_testing::Result r = ylib_testing::runSweep(sweep);
        EXPECT_EQ(r.differences, "");
        EXPECT_GT(r.points, 0u);
        std::printf("%u of %u points\n", r.points, r.counted);
    }
}

// One write, sync or rename of the rebuild's own failing (the map, its
// history copy, the meta status file): the rebuild fails with its error or
// is whole, and run again it ends as an unbroken rebuild. At the first,
// middle and last point of each kind.
TEST(SpaceMapDumpFaultSweep, AnyWriteSyncOrRenameFailingFailsTheRebuildOrLeavesItWhole)
{
    RaidSystem system;
    InstallPoolAndKeptArrays();
    ylib_testing::Sweep sweep = rebuildSweep(ylib_testing::reported);
    sweep.maxPoints = std::min(sweep.maxPoints == 0 ? 3u : sweep.maxPoints, 3u);
    const ylib_testing::Result r = ylib_testing::runFaultSweepTimed(sweep);
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

// A history copy's temporary file is named after the second its copy was
// begun in, which no later rebuild uses again: the next rebuild removes one
// whose writer is gone and keeps one whose writer still runs.
TEST(SpaceMapDump, AHistoryTemporaryOfAWriterThatIsGoneIsRemoved)
{
    RaidSystem system;
    ylib_testing::setLvmState({});
    writeOldMap({});
    const pid_t gone = ylib_testing::endedPid();
    ylib_testing::makeDir(ZELK_SPACE_HISTORY_DIR);
    const std::string stem = std::string(ZELK_SPACE_HISTORY_DIR) + "/space_history_20200101_000000.xml.";
    const std::string dead = stem + std::to_string(gone) + ".a1B2c3";
    const std::string live = stem + "1.a1B2c3";
    writeFile(dead, "<?xml");
    writeFile(live, "<?xml");
    ASSERT_EQ(ZELKSpaceMapFileDump(), 0);
    EXPECT_NE(access(dead.c_str(), F_OK), 0);
    EXPECT_EQ(access(live.c_str(), F_OK), 0);
}

TEST(SpaceMapDump, WithoutAGroupAHighArrayAndAGroupNotListedStandAlone)
{
    RaidSystem system;
    ylib_testing::setLvmState({});
    addRaidArray(101, {"sdd3"});
    // The block names a group the tools do not list, and the map knows
    // nothing of it: the space stands with its group crashed.
    addRaidArray(2, {"sda5"});
    writeSpaceBlock({"/dev/sda"}, {.reference = "/volume2", .reuseId = "r2", .vgPath = "/dev/vg2",
                              .vgUUID = "gone-vg2", .designed = 1, .arrays = {2}});
    writeOldMap({});

    ASSERT_EQ(ZELKSpaceMapFileDump(), 2);
    EXPECT_EQ(mapSpaces(),
              (std::vector<std::string>{
                  "/dev/md101|/volumeX1|1|md101=" + raidArrayUuid(101) + " |",
                  "/dev/vg2/lv|/volume2|1|md2=" + raidArrayUuid(2) + " |gone-vg2 crashed 1|",
              }));
    expectWellFormedMap();
    EXPECT_EQ(metaRecords(),
              (std::vector<std::string>{"/dev/md101||", "/dev/vg2/lv||r2"}));

    // A map that cannot be written fails the rebuild and the old one stays.
    // (The folder sits on a small file system of its own, filled up.)
    const std::string before = readFile(ZELK_SPACE_MAP_FILE);
    const ylib_testing::Volume full(ZELK_SPACE_TMP_DIR, 64 * 1024);
    writeFile(ZELK_SPACE_MAP_FILE, before);
    {
        const int fd = open("/tmp/space/filler", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::string chunk(4096, 'x');
        while (fd >= 0 && write(fd, chunk.data(), chunk.size()) > 0) {
        }
        if (fd >= 0)
            close(fd);
    }
    addRaidArray(3, {"sdb5"});
    writeSpaceBlock({"/dev/sdb"}, {.reference = "/volume3", .arrays = {3}});
    EXPECT_EQ(ZELKSpaceMapFileDump(), -1);
    EXPECT_EQ(readFile(ZELK_SPACE_MAP_FILE), before);
}

TEST(SpaceMapDump, WithoutRaidTheDataPartitionIsTheVolume)
{
    StandinProgram raidSupport("/bin/get_key_value", "echo no");
    ylib_testing::LoopDisk sda3("/dev/sda3", "/tmp/sda3.img", 8 * kMiB);

    ASSERT_EQ(ZELKSpaceMapFileDump(), 0);
    EXPECT_EQ(mapSpaces(), std::vector<std::string>{});

    const auto mkfs = run({"mkfs.ext4", "-q", "-F", "/dev/sda3"});
    ASSERT_EQ(mkfs.status, 0) << mkfs.err;
    ASSERT_EQ(ZELKSpaceMapFileDump(), 1);
    EXPECT_EQ(mapSpaces(), std::vector<std::string>{"/dev/sda3|/volume1|1||"});
    expectWellFormedMap();
}

} // namespace
