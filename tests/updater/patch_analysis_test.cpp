// The check of a patch against the running system (and, on a network
// install, against the system on the disk) before anything is written.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_devices.h"
#include "tests/updater/patch_fixture.h"
#include "updater.h"
#include "updt_analysis.h"
#include "updt_report.h"

namespace {

using namespace patch_fixture;

// Volume takes its size in bytes, while the rows and the patch's size fields count in KB.
constexpr std::uint64_t KiB = 1024;

// The message left for the user, or "" when there is none.
std::string UserMessage()
{
    // An absent file and an empty one both give "", so a row that expects no message cannot tell
    // them apart.
    if (access(UPDT_MESSAGE_FILE, F_OK) != 0) return "";
    return readFile(UPDT_MESSAGE_FILE);
}

// The message file is compared whole, so the quotes and the line end belong to the expected text.
std::string MessageLine(const std::string &text) { return "extramsg=\"" + text + "\"\n"; }

// Everything the analysis looks at, as one row sets it up.
struct PatchSetup {
    // The defaults make a passing setup: patch 4.2 build 2100 over an installed 4.1 build 2000.
    // Each row changes only what it tests. An empty string still writes a VERSION file, while
    // nullopt writes none.
    std::optional<std::string> patch = PatchVersion();  // nullopt: no "VERSION"
    bool patchIsFolder = false;
    mode_t patchMode = 0644;
    std::optional<std::string> sysInfo = Unique(kModel);
    std::optional<std::string> sysVersion = SystemVersion();
    // Half of 530082 sectors is 265041 KB. The default patch needs 100000 + 10240 = 110240 KB, so
    // it fits even where the partition cannot grow.
    long long hda1 = 530082;   // sectors; -1: unreadable
    // The lowest start that still lets the system partition grow; 1333331 does not.
    long long hda3 = 1333332;  // start; -1: unreadable
    // Twice the default package size of 2048 KB is 4096 KB, so this volume has room to spare.
    std::uint64_t volumeKiB = 8192;
    bool network = false;
    // Matters only together with network, because a plain update does not mount the disk.
    bool diskMounts = true;
    std::optional<std::string> diskVersion = std::nullopt;  // nullopt: a disk without a system
};

// Puts the whole environment of one row in place. It runs before every analysis and must leave
// nothing of the row before, so each file, mount and switch is either removed or set again, even
// when the row keeps its default.
void Apply(const PatchSetup &s, PartitionTool &partitions, std::unique_ptr<Volume> &volume)
{
    // An earlier row may have left VERSION as a folder or with mode 0044. Removing the tree lets
    // each row start from a plain new file.
    removeTree(kPatchDir);
    makeDir(kPatchDir);
    const std::string version = kPatchDir + "/VERSION";
    // The folder comes first because patch keeps its default text in that row; tested the other
    // way round, the row would write a normal file.
    if (s.patchIsFolder)
        makeDir(version);
    else if (s.patch)
        writeFile(version, *s.patch, s.patchMode);
    // The empty prefix stands for the running system. The same helper writes the disk's system
    // below under /tmp/disk.
    WriteSystem("", s.sysInfo, s.sysVersion);
    partitions.Set(s.hda1, s.hda3);
    // The old volume must go before the new one is made. The assignment alone would construct the
    // new one at /volume1 while the old one still stood there, and destroy the old one afterwards.
    volume.reset();
    volume = std::make_unique<Volume>("/volume1", s.volumeKiB * KiB);
    DiskMount::Clear();
    // Written after the clearing, and only for rows that name a disk version. The disk's model id
    // is always the patch's own, so these rows differ in their version alone.
    if (s.diskVersion) WriteSystem("/tmp/disk", Unique(kModel), *s.diskVersion);
    // The switch belongs to the class and not to an object, so it is set on every row; otherwise
    // one failing row would make the later mounts fail too.
    DiskMount::SetFails(!s.diskMounts);
    // Both output files are removed so that the checks after the run see only what that run wrote.
    std::remove(UPDT_MESSAGE_FILE);
    std::remove(UPDT_UPDATE_LOG_FILE);
    // UPDTAnalyzePatch takes no path: the patch directory reaches it through this global.
    std::snprintf(gszPatchDir, sizeof gszPatchDir, "%s", kPatchDir.c_str());
}

// Built from the two default versions. A row that changes the installed version and still gets
// this far must spell out its own line.
const std::string kUpgrade = "Upgrade from version 4.1.0.2000 to version 4.2.0.2100";

// The list of upgrade lines is compared exactly, so a row that leaves it out also checks that no
// such line was written. A null logLine or notLogged skips that check.
struct AnalysisCase {
    const char *name;
    PatchSetup setup;
    int code;
    std::string message;            // "" none
    const char *logLine = nullptr;  // a text the system log holds
    const char *notLogged = nullptr;
    std::vector<std::string> upgradeLines = {};
};

// One PartitionTool and one DiskMount serve all rows, and Apply sets them anew for each. The
// refusals also fix the order of the checks: a row refused early must not show the traces of a
// later step.
TEST(PatchAnalysis, RefusalsAndPassesWithTheirCodesMessagesAndLogLines)
{
    PartitionTool partitions;
    DiskMount disk;
    std::unique_ptr<Volume> volume;
    const std::string sys22 = "Please upgrade to NXO 2.2 first.";
    const std::string sys40 = "Please upgrade to NXO 4.0 first.";
    // The upgrade line shows how far a run came: "same build" (10) has none, "other model" (12)
    // has one, so it is written between those two checks. For the room, 400000 + 10240 = 410240 KB
    // exceeds the 361431 KB of a grown partition. A volume of 4096 KB equals twice 2048 and is
    // refused, while 4100 KB passes.
    const AnalysisCase cases[] = {
        {"passes", {}, 0, "", "orgBuildNumber = 2000, newBuildNumber=2100", nullptr, {kUpgrade}},
        {"no VERSION", {.patch = std::nullopt}, 7, "", "the file [/tmp/patch/VERSION]"},
        {"empty VERSION", {.patch = ""}, 7, "", "the file [/tmp/patch/VERSION]"},
        {"VERSION is a folder", {.patchIsFolder = true}, 7, "", "the file [/tmp/patch/VERSION]"},
        {"VERSION without the owner-read bit", {.patchMode = 0044}, 7, "",
         "the file [/tmp/patch/VERSION]"},
        {"no unique: code 9 without a line", {.patch = PatchVersion({{"unique", std::nullopt}})}, 9,
         "", nullptr, "the file ["},
        {"no buildphase", {.patch = PatchVersion({{"buildphase", std::nullopt}})}, 7, "",
         "Fail to read new build phase"},
        {"no packageextractsize", {.patch = PatchVersion({{"packageextractsize", std::nullopt}})}, 7,
         "", "Fail to get package size"},
        {"build number without digits", {.patch = PatchVersion({{"buildnumber", "abc"}})}, 7, "",
         "bad buildnumber or version of patch in [/tmp/patch/VERSION]: abc, 4, 2"},
        {"build number 0", {.patch = PatchVersion({{"buildnumber", "0"}})}, 7, ""},
        // A negative size would pass both room checks.
        {"negative extractsize", {.patch = PatchVersion({{"extractsize", "-400000"}})}, 7, "",
         "bad extractsize or packageextractsize of patch in [/tmp/patch/VERSION]: -400000, 2048"},
        {"negative packageextractsize", {.patch = PatchVersion({{"packageextractsize", "-1"}})}, 7,
         "", "bad extractsize or packageextractsize of patch in [/tmp/patch/VERSION]: 100000, -1"},
        {"system partition too small", {.patch = PatchVersion({{"extractsize", "400000"}})}, 16,
         MessageLine(UPDT_MSG_SYS_VOLUME), "System Partition is not sufficient. (361431 < 410240)"},
        {"system partition unreadable", {.hda1 = -1}, 16, MessageLine(UPDT_MSG_SYS_VOLUME),
         "RCPartitionConfigs(/dev/hda1) failed"},
        {"installed model id unreadable", {.sysInfo = std::nullopt}, 8, "",
         "fail to read company in ///etc.defaults/zelkinfo.conf"},
        {"installed build number missing", {.sysVersion = SystemVersion({{"buildnumber", std::nullopt}})},
         6, "", "fail to read buildnumber in ///etc.defaults/VERSION"},
        {"installed major version 1", {.sysVersion = SystemVersion({{"majorversion", "1"}})}, 13, "",
         "orgMajorVersion=1, patch version: 4"},
        {"patch major version 1", {.patch = PatchVersion({{"majorversion", "1"}})}, 13, "",
         "orgMajorVersion=4, patch version: 1"},
        {"installed 2.0", {.sysVersion = SystemVersion({{"majorversion", "2"}, {"minorversion", "0"}})},
         20, MessageLine(sys22), "orgNXOVersion=200"},
        {"installed 2.1", {.sysVersion = SystemVersion({{"majorversion", "2"}, {"minorversion", "1"}})},
         20, MessageLine(sys40), "orgNXOVersion=201"},
        {"installed 3.99", {.sysVersion = SystemVersion({{"majorversion", "3"}, {"minorversion", "99"}})},
         20, MessageLine(sys40), "orgNXOVersion=399"},
        {"installed 4.0 passes", {.sysVersion = SystemVersion({{"minorversion", "0"}})}, 0, "", nullptr,
         nullptr, {"Upgrade from version 4.0.0.2000 to version 4.2.0.2100"}},
        {"same build", {.sysVersion = SystemVersion({{"buildnumber", "2100"}})}, 10, "",
         "orgBuildNumber = 2100, newBuildNumber=2100"},
        {"older build", {.sysVersion = SystemVersion({{"buildnumber", "2200"}})}, 10, ""},
        {"other model", {.sysInfo = Unique("zelk_arm_y")}, 12, "",
         "Org Unique = [zelk_arm_y], New Unique=[zelk_ppc_x]", nullptr, {kUpgrade}},
        {"model id in other letter case", {.sysInfo = Unique("ZELK_PPC_X")}, 0, "", nullptr, nullptr,
         {kUpgrade}},
        {"volume with exactly twice the packages", {.volumeKiB = 4096}, 16,
         MessageLine("Insufficient capacity for update. Please make sure the volume has at least 5.00 MB available."),
         "[CheckPackageSize] Find [1] internal volume, external volume count= [0]", nullptr, {kUpgrade}},
        {"volume one page larger", {.volumeKiB = 4100}, 0, "", nullptr, nullptr, {kUpgrade}},
        // A network install replaces whatever runs: no intermediate firmware
        // is asked for, but the system on the disk must not be newer.
        {"network install: old running system", {.sysVersion = SystemVersion({{"majorversion", "2"}, {"minorversion", "0"}}), .network = true},
         0, "", nullptr, nullptr, {"Upgrade from version 2.0.0.2000 to version 4.2.0.2100"}},
        {"network install: disk cannot be mounted", {.network = true, .diskMounts = false}, 5, "",
         "fail to mount root partition at /tmpRoot", nullptr, {kUpgrade}},
        {"network install: disk without a system", {.network = true}, 0, "", nullptr, nullptr, {kUpgrade}},
        {"network install: disk holds this build", {.network = true, .diskVersion = SystemVersion({{"buildnumber", "2100"}})},
         0, "", nullptr, nullptr, {kUpgrade, "Upgrade from version 4.1.0.2100 to version 4.2.0.2100"}},
        {"network install: disk holds a newer build", {.network = true, .diskVersion = SystemVersion({{"buildnumber", "2101"}})},
         10, "", "orgBuildNumber = 2101, newBuildNumber=2100", nullptr, {kUpgrade}},
    };
    for (const AnalysisCase &c : cases) {
        SCOPED_TRACE(c.name);
        Apply(c.setup, partitions, volume);
        // The mount calls add up over all rows, so only the growth since this point belongs to the
        // row.
        const size_t mountsBefore = disk.calls().size();
        // A new capture for each row: with a shared one, the "no unique" row would find the "the
        // file [" lines of the rows before it and fail its notLogged check.
        SyslogCapture log;
        UPDTVERSION patch;
        // The record starts full of junk and not of zeros, so the values checked after a pass must
        // have been written by the analysis.
        std::memset(&patch, 0x5A, sizeof patch);
        EXPECT_EQ(UPDTAnalyzePatch(c.setup.network ? 1 : 0, &patch), c.code);
        EXPECT_EQ(UserMessage(), c.message);
        // The log must be caught up before it is searched, above all for notLogged, where a line
        // still on its way would count as absent.
        SyncLog(log);
        if (c.logLine) {
            EXPECT_TRUE(LogHas(log, c.logLine)) << c.logLine;
        }
        if (c.notLogged) {
            EXPECT_FALSE(LogHas(log, c.notLogged)) << c.notLogged;
        }
        std::vector<std::string> upgrade;
        // Other texts in the update log are passed over; only the upgrade lines count here.
        for (const std::string &text : UpdateLogTexts(UPDT_UPDATE_LOG_FILE))
            if (text.starts_with("Upgrade from")) upgrade.push_back(text);
        EXPECT_EQ(upgrade, c.upgradeLines);
        // A refused patch gives no promise about the record, so its fields are compared only after
        // a pass.
        if (c.code == 0) {
            EXPECT_STREQ(patch.unique, kModel.c_str());
            // Major version times 100 plus minor version: 4 * 100 + 2.
            EXPECT_EQ(patch.version, 402);
            EXPECT_EQ(patch.buildnumber, 2100);
            EXPECT_EQ(patch.extractsize, 100000);
            EXPECT_EQ(patch.packageextractsize, 2048);
        }

        // Only a network install that got that far mounts the disk, and
        // nothing stays mounted after any analysis.
        const auto mounts = disk.calls();
        // In these network rows code 10 comes from the system on the disk, so the mount has
        // already happened. A new network row refused with 10 before the mount would not fit this
        // rule.
        const bool reachesDisk = c.setup.network && (c.code == 0 || c.code == 5 || c.code == 10);
        // This has to be an ASSERT: back() below is undefined on an empty list.
        ASSERT_EQ(mounts.size() - mountsBefore, reachesDisk ? 1u : 0u);
        if (reachesDisk) {
            EXPECT_EQ(mounts.back().args, (std::vector<std::string>{"/dev/sda1", "/tmpRoot"}));
        }
        EXPECT_FALSE(IsMounted("/tmpRoot"));
    }
}

// What the version record holds after a read: numbers read leniently, an
// empty value counts as present, a value longer than its field is not cut.
TEST(PatchAnalysis, VersionRecordValues)
{
    struct Case {
        const char *name;
        Edits edits;
        int rc, code;
        int version, buildnumber;
    };
    // The version is major * 100 + minor % 100, so minor 123 gives 400 + 23 = 423. Version 99 is
    // refused and 100 accepted here, although the full analysis refuses major version 1 later with
    // code 13. A model id that cannot be read gives code 9, the other fields give 7.
    const Case cases[] = {
        {"minor version counts modulo 100", {{"minorversion", "123"}}, 0, 0, 423, 2100},
        {"blanks, sign and trailing text", {{"majorversion", " +4x"}, {"buildnumber", "  42abc"}}, 0, 0, 402, 42},
        {"empty minor version reads 0", {{"minorversion", ""}}, 0, 0, 400, 2100},
        {"empty model id is present", {{"unique", ""}}, 0, 0, 402, 2100},
        {"major version 1 is still valid here", {{"majorversion", "1"}, {"minorversion", "0"}}, 0, 0, 100, 2100},
        {"version 99 is invalid", {{"majorversion", "0"}, {"minorversion", "99"}}, -1, 7, 0, 0},
        {"negative build number is valid", {{"buildnumber", "-5"}}, 0, 0, 402, -5},
        {"major version longer than its field", {{"majorversion", "10000"}}, -1, 7, 0, 0},
        {"build number longer than its field", {{"buildnumber", "123456789"}}, -1, 7, 0, 0},
        {"model id longer than its field", {{"unique", std::string(33, 'm')}}, -1, 9, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(kPatchDir + "/VERSION", PatchVersion(c.edits));
        UPDTVERSION v{};
        // Starts at 0, which the passing rows also expect, so they hold whether the reader sets
        // the code or leaves it alone.
        int code = 0;
        EXPECT_EQ(UPDTReadPatchVersion(kPatchDir.c_str(), &v, &code), c.rc);
        EXPECT_EQ(code, c.code);
        // The zeros in the failing rows only fill the table; they are not expected values.
        if (c.rc == 0) {
            EXPECT_EQ(v.version, c.version);
            EXPECT_EQ(v.buildnumber, c.buildnumber);
        }
    }
}

TEST(PatchAnalysis, ModelIdsCompareOverTheirFirst32CharactersIgnoringCase)
{
    struct Case {
        std::string sys, patch;
        int result;
    };
    // In the fourth row the ids differ at character 33, which does not count; in the last row they
    // differ at character 32, which does.
    const Case cases[] = {
        {"zelk_ppc", "ZELK_ppc", 0},
        {"zelk_ppc", "zelk_ppd", -1},
        {"zelk_ppc", "zelk_ppc2", -1},
        // Filled to the last byte, no terminator: only 32 count.
        {std::string(32, 'a') + "b", std::string(32, 'A') + "c", 0},
        {std::string(31, 'a') + "bb", std::string(31, 'a') + "cb", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sys + " / " + c.patch);
        UPDTSYSVERSION sys{};
        UPDTVERSION patch{};
        // A text of 32 characters or more fills the field with no terminator, so the comparison
        // has to stop at the field's end. A shorter one keeps the zeros set above as its end.
        std::memcpy(sys.unique, c.sys.data(), std::min(c.sys.size(), sizeof sys.unique));
        std::memcpy(patch.unique, c.patch.data(), std::min(c.patch.size(), sizeof patch.unique));
        EXPECT_EQ(UPDTCompareUnique(&sys, &patch), c.result);
    }
}

// Room on the system partition: half its sectors, or 722862 sectors when
// the partition can grow (a layout size and a data partition that starts
// beyond sector 1333331), against the patch's size plus 10240 KB.
TEST(PatchAnalysis, SystemPartitionRoom)
{
    PartitionTool partitions;
    struct Case {
        const char *name;
        long long hda1, hda3;
        int64_t kbytes;
        int result;
        const char *logLine;
    };
    // Grown room is 722862 / 2 = 361431 KB, so the largest patch that fits is 361431 - 10240 =
    // 351191 KB. The 273042 row proves the growth, since its real half is only 136521 KB. When the
    // start of the data partition cannot be read, the real size counts: 530082 / 2 = 265041 KB. An
    // unreadable system partition is refused even for a patch of 0 KB.
    const Case cases[] = {
        {"growable 530082: exactly enough", 530082, 1333332, 361431 - 10240, 1, nullptr},
        {"growable 530082: one KB short", 530082, 1333332, 361431 - 10240 + 1, 0,
         "System Partition is not sufficient. (361431 < 361432)"},
        {"growable 273042", 273042, 1333332, 361431 - 10240, 1, nullptr},
        {"data partition at 1333331: real size", 530082, 1333331, 265041 - 10240 + 1, 0,
         "System Partition is not resizeable. (1333331)"},
        {"data partition at 1333331: exactly enough", 530082, 1333331, 265041 - 10240, 1, nullptr},
        {"other size does not grow", 500000, 1333332, 250000 - 10240 + 1, 0,
         "System Partition is not sufficient. (250000 < 250001)"},
        {"data partition unreadable: real size", 530082, -1, 265041 - 10240, 1,
         "RCPartitionConfigs(/dev/hda3) failed"},
        {"system partition unreadable", -1, 1333332, 0, 0, "RCPartitionConfigs(/dev/hda1) failed"},
        // A size at the top of the range must not wrap into a small need.
        {"largest size", 530082, 1333332, INT64_MAX, 0, "System Partition is not sufficient."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        partitions.Set(c.hda1, c.hda3);
        SyslogCapture log;
        // Here 1 means enough room and 0 means refused, unlike CheckPackageSize, which answers 0
        // or -1.
        EXPECT_EQ(UPDTCheckSysPartitionSize(c.kbytes), c.result);
        if (c.logLine) {
            EXPECT_TRUE(log.waitFor(c.logLine)) << c.logLine;
        }
    }

    // The growable test asks the data partition's start.
    partitions.Set(530082, 1333332);
    // Takes sectors, and the size must match a layout size exactly: one sector more is already not
    // growable. The start is set again above so that this does not hang on the last row of the
    // table.
    EXPECT_EQ(UPDTIsSysPartitionResizable(530082), 1);
    EXPECT_EQ(UPDTIsSysPartitionResizable(530083), 0);
}

// On a RAID build the room is the size of "/dev/md0".
TEST(PatchAnalysis, SystemPartitionRoomOnARaidBuildComesFromTheArray)
{
    // Answers "yes" to whatever key is asked, which makes the check take this for a RAID build.
    ylib_testing::StandinProgram info("/bin/get_key_value", "echo yes");
    SyslogCapture log;
    // With no array the open fails, and with a plain file in its place the open works but the
    // block device ioctl does not. Both give 0, so only the log lines tell the two apart. The size
    // of 0 shows that an unknown room is refused whatever the patch needs.
    EXPECT_EQ(UPDTCheckSysPartitionSize(0), 0);
    EXPECT_TRUE(log.waitFor("Failed to open [/dev/md0]"));
    writeFile("/dev/md0", "not a block device");
    EXPECT_EQ(UPDTCheckSysPartitionSize(0), 0);
    EXPECT_TRUE(log.waitFor("Failed to ioctl get size [BLKGETSIZE64]"));
}

// The packages need more than twice their size on an internal volume;
// without one there is nothing to check.
TEST(PatchAnalysis, PackageRoomOnTheVolumes)
{
    struct Mount {
        std::string path;
        std::uint64_t kib;
    };
    struct Case {
        const char *name;
        std::vector<Mount> mounts;
        int64_t package;
        int result;
        std::string message;
        const char *logLine;
    };
    const std::string need5 =
        "Insufficient capacity for update. Please make sure the volume has at least 5.00 MB available.";
    // The first number in the log line counts every volume found, external ones included: one USB
    // volume and two internal ones log 3 and 1. With no internal volume the line is not written.
    // For 2048 KB the message names 5.00 MB, one more than twice the size. For INT64_MAX it names
    // 2 to the power of 53, which is INT64_MAX KB in MB as a double holds it, so the need stops at
    // the top of the range.
    const Case cases[] = {
        {"no volume", {}, 2048, 0, "", nullptr},
        {"only a USB volume", {{"/volumeUSB1/usbshare", 64}}, 2048, 0, "", nullptr},
        {"internal volume without room", {{"/volume1", 4096}}, 2048, -1, need5,
         "[CheckPackageSize] Find [1] internal volume, external volume count= [0]"},
        {"first internal volume with room", {{"/volumeUSB1/usbshare", 64}, {"/volume1", 64}, {"/volume2", 8192}},
         2048, 0, "", "[CheckPackageSize] Find [3] internal volume, external volume count= [1]"},
        {"an external volume with room does not count", {{"/volume1", 64}, {"/volumeUSB1/usbshare", 8192}},
         2048, -1, need5, "[CheckPackageSize] Find [2] internal volume, external volume count= [1]"},
        // Twice the size would wrap round to a negative need.
        {"largest package size", {{"/volume1", 64}}, INT64_MAX, -1,
         "Insufficient capacity for update. Please make sure the volume has at least 9007199254740992.00 MB available.",
         "[CheckPackageSize] Find [1] internal volume, external volume count= [0]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Lives inside the loop body, so one row's volumes are gone before the next row makes its
        // own, often at the same path.
        std::vector<std::unique_ptr<Volume>> volumes;
        for (const Mount &m : c.mounts) volumes.push_back(std::make_unique<Volume>(m.path, m.kib * KiB));
        std::remove(UPDT_MESSAGE_FILE);
        SyslogCapture log;
        UPDTVERSION patch{};
        // Only the package size is set; the rest of the record stays zero.
        patch.packageextractsize = c.package;
        EXPECT_EQ(CheckPackageSize(&patch), c.result);
        EXPECT_EQ(UserMessage(), c.message.empty() ? "" : MessageLine(c.message));
        // Waiting for the result line first keeps the absence check in the else branch from
        // running ahead of the log.
        EXPECT_TRUE(log.waitFor("CheckPackageSize, err=" + std::to_string(c.result)));
        if (c.logLine) {
            EXPECT_TRUE(LogHas(log, c.logLine)) << c.logLine;
        } else {
            EXPECT_FALSE(LogHas(log, "internal volume, external volume count="));
        }
    }
}

// The disk's system partition: a mount point made first, nothing mounted
// twice from the same device, and the exit statuses of the tools.
TEST(PatchAnalysis, MountAndUnmountOfTheDisksSystemPartition)
{
    DiskMount disk;
    SyslogCapture log;
    EXPECT_EQ(UPDTMountRoot("/dev/sda1", "/tmpRoot"), 0);
    EXPECT_TRUE(IsMounted("/tmpRoot"));
    // The second mount from the same device succeeds without calling the mount tool, so the count
    // below stays at 1.
    EXPECT_EQ(UPDTMountRoot("/dev/sda1", "/tmpRoot"), 0);
    EXPECT_TRUE(log.waitFor("already mounted. dev=/dev/sda1, path=/tmpRoot"));
    EXPECT_EQ(disk.calls().size(), 1u);
    EXPECT_EQ(UPDTUmountRoot("/tmpRoot"), 0);
    EXPECT_FALSE(IsMounted("/tmpRoot"));
    // Nothing is mounted there any more, so the failure of the unmount tool reaches the caller.
    EXPECT_NE(UPDTUmountRoot("/tmpRoot"), 0);

    // Mounted from another device: mounted again.
    Volume other("/tmpRoot", 64 * KiB, "/dev/sdb1");
    // The path is already a mount point, but of /dev/sdb1. Being mounted is therefore not enough:
    // the device has to match too, and the tool is called a second time.
    EXPECT_EQ(UPDTMountRoot("/dev/sda1", "/tmpRoot"), 0);
    EXPECT_EQ(disk.calls().size(), 2u);

    DiskMount::SetFails(true);
    // 32 is the exit status of mount for a failed mount, handed on unchanged. The failed attempt
    // counts as the third call.
    EXPECT_EQ(UPDTMountRoot("/dev/sda1", "/tmp/elsewhere"), 32);
    EXPECT_TRUE(log.waitFor("mount root partition failed. devPath=/dev/sda1, path=/tmp/elsewhere"));

    // A mount point that cannot be made: mkdir's own status.
    writeFile("/tmp/file", "");
    // /tmp/file is a plain file, so no directory can be made below it. The function stops there,
    // and the count stays at 3 because mount is not reached.
    EXPECT_EQ(UPDTMountRoot("/dev/sda1", "/tmp/file/root"), 1);
    EXPECT_TRUE(log.waitFor("fail to make directory :/tmp/file/root"));
    EXPECT_EQ(disk.calls().size(), 3u);
}

TEST(PatchAnalysis, VersionTextsCompareByTheirParts)
{
    struct Case {
        const char *first, *second;
        int result;
    };
    // Parts compare as numbers, so 10 is above 9, and a text with an extra part is the higher one,
    // even if that part is 0. A dot at the end adds no part. The words rank alpha, beta, rc, in
    // any letter case, and all stand below a number. Only the exact word counts: "rc1" compares
    // equal to 0. The two long texts differ in their last character alone, so cutting them would
    // make them equal.
    const Case cases[] = {
        {"1.2.3", "1.2.3", 0},   {"1.10", "1.9", 1},     {"1.2", "1.10", -1},
        {"1.2", "1.2.0", -1},    {"1.2.0", "1.2", 1},    {"1.2.", "1.2", 0},
        {"", "1", -1},           {"1", "", 1},           {"", "", 0},
        {"1.rc", "1.0", -1},     {"1.beta", "1.rc", -1}, {"1.ALPHA", "1.beta", -1},
        {"1.rc1", "1.0", 0},     {"2", "10", -1},
        // Longer than 32 characters: compared whole, never cut.
        {"1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.1", "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.2", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.first) + " vs " + c.second);
        EXPECT_EQ(UPDTCompareVersionString(c.first, c.second), c.result);
    }
    // A null on either side gives 0, the same answer as for equal versions, so a caller cannot
    // tell the two apart.
    EXPECT_EQ(UPDTCompareVersionString(nullptr, "1"), 0);
    EXPECT_EQ(UPDTCompareVersionString("1", nullptr), 0);
}

// Whole runs of the program that the analysis refuses: the run ends at
// stage A with the code, the user's message stays, and no flash device is
// touched.
TEST(PatchAnalysis, RefusedUpdateEndsBeforeTheFlash)
{
    PartitionTool partitions;
    std::unique_ptr<Volume> volume;
    // One repeated byte on all eight devices, compared whole after each run, so a change at any
    // place shows.
    const std::string flash(64 * KiB, '\x3C');
    for (int n = 0; n < 8; ++n) ylib_testing::addMtdDevice(n, flash);
    writeFile("/etc.defaults/zelkinfo.conf", Unique(kModel));
    makeDir("/initrd");
    struct Case {
        const char *name;
        PatchSetup setup;
        int code;
        std::string message;
        // When a user message exists, its line comes first and the line with the code follows.
        std::string terminal;  // what a person at a terminal reads on standard error
        // Of these rows only the model refusal gets past the line with the two versions; the other
        // four stop before it.
        bool versionsLogged = false;  // the model check comes after the versions' log line
    };
    const std::string refused = "updater: the update was refused (code ";
    const Case cases[] = {
        {"no VERSION", {.patch = std::nullopt}, 7, "",
         refused + "7): the patch's VERSION file is missing, unreadable or invalid\n"},
        {"system partition too small", {.patch = PatchVersion({{"extractsize", "400000"}})}, 16,
         MessageLine(UPDT_MSG_SYS_VOLUME),
         std::string("updater: ") + UPDT_MSG_SYS_VOLUME + "\n" + refused +
             "16): no room on the system partition to unpack the patch, or on a volume for "
             "its packages\n"},
        {"installed firmware too old",
         {.sysVersion = SystemVersion({{"majorversion", "2"}, {"minorversion", "0"}})}, 20,
         MessageLine("Please upgrade to NXO 2.2 first."),
         "updater: Please upgrade to NXO 2.2 first.\n" + refused +
             "20): the installed firmware is too old for this patch\n"},
        {"not newer", {.sysVersion = SystemVersion({{"buildnumber", "2100"}})}, 10, "",
         refused + "10): the patch's build is not newer than the installed one\n"},
        {"another model", {.sysInfo = Unique("another_model")}, 12, "",
         refused + "12): the patch is for another model\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Apply(c.setup, partitions, volume);
        // Drops the device calls of earlier rows, so the trace read below belongs to this row's
        // run.
        ylib_testing::clearTrace();
        std::remove(UPDT_PROGRESS_FILE);
        // The program runs from the patch directory, as on the appliance.
        const std::string program = kPatchDir + "/updater";
        // Copied for every row, because Apply has just removed the patch directory and the program
        // with it.
        run({"/bin/cp", YLIB_BUILD_DIR "/updater", program});
        std::remove(UPDT_UPDATE_LOG_FILE);
        const auto result = run({program});
        EXPECT_EQ(result.status, c.code) << result.err;
        // Standard error that is no terminal (a script, the web page's
        // caller) gets nothing new.
        EXPECT_EQ(result.err, "");
        // The stage letter, the negative code and a tail of blanks, as in "A:-7:" for a missing
        // VERSION. The file is compared whole, so the blanks count.
        EXPECT_EQ(readFile(UPDT_PROGRESS_FILE), "A:-" + std::to_string(c.code) + ":      ");
        EXPECT_EQ(UserMessage(), c.message);
        // The exact log of a refused run: the start, perhaps the versions, then the failure with
        // its code. Any further line would fail the comparison.
        std::vector<std::string> log = {"Start of the update..."};
        if (c.versionsLogged) log.push_back(kUpgrade);
        log.push_back("Failed to accomplish the update! (errno = " + std::to_string(c.code) + ")");
        EXPECT_EQ(UpdateLogTexts(UPDT_UPDATE_LOG_FILE), log);
        for (int n = 0; n < 8; ++n) EXPECT_EQ(ylib_testing::mtdFlash(n), flash) << "/dev/mtd" << n;
        // The contents alone would not show a write of the same bytes, so the trace must also be
        // free of calls on these devices. Searching with rfind from position 0 tests only whether
        // the name starts with the prefix.
        for (const ylib_testing::TraceEntry &e : ylib_testing::trace())
            EXPECT_NE(e.device.rfind("/dev/mtd", 0), 0u) << e.call << " " << e.device;

        // Run by hand, the refusal says why where the person looks.
        const auto byHand = ylib_testing::runWithTerminalErr({program});
        // The second run uses what the first one left, so a refusal must keep the patch and the
        // system fit to be checked again with the same code. The progress and log files were
        // compared earlier, before this run could write to them.
        EXPECT_EQ(byHand.status, c.code);
        EXPECT_EQ(byHand.err, c.terminal);
    }
}

} // namespace
