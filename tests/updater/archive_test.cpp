// After the flash: the system archive and the packages moved onto the data
// volume, the system patch files copied to the disk's system partition, and
// the on-disk check of the "-d" mode, with patch folders and volumes whose
// names hold blanks and shell characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/file_state.h"
#include "testing/support/root/fixture.h"
#include "tests/updater/patch_fixture.h"
#include "updater.h"
#include "updt_analysis.h"
#include "updt_archive.h"
#include "updt_report.h"

namespace {

using namespace patch_fixture;

// Each of these would leave a file behind if a shell ever saw the name.
const std::string kOddName = "p q;touch${IFS}/tmp/pwned;$(touch /tmp/pwned2)`touch /tmp/pwned3`&'\"|*";

using namespace ylib_testing;

// The names in a folder, sorted; hidden ones too.
std::vector<std::string> Entries(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void ExpectNothingRan()
{
    for (const char *p : {"/tmp/pwned", "/tmp/pwned2", "/tmp/pwned3"})
        EXPECT_FALSE(targetExists(p)) << p;
}

std::string ProgressFileText()
{
    return targetExists(UPDT_PROGRESS_FILE) ? readFile(UPDT_PROGRESS_FILE) : "";
}

TEST(UpgradeFiles, ArchiveAndPackagesMoveOntoTheVolume)
{
    const std::string patch = "/tmp/" + kOddName;
    const std::string volumePath = "/tmp/vol " + kOddName.substr(0, 12);
    const std::string archive(256 * 1024, 'A');
    struct Case {
        const char *name;
        bool hasArchive, hasPackages;
        std::uint64_t volumeBytes;
        int result;
        std::vector<std::string> volume;  // what the volume holds afterwards
        std::string progress;
        bool earlierPackages = false;     // the volume holds an earlier update's packages
        bool archiveNamedFolder = false;  // a folder stands at "ZelkUpgrade.tar.gz"
    };
    const Case cases[] = {
        {"archive and packages", true, true, 4 << 20, 0, {"ZelkUpgrade.tar.gz", "ZelkUpgradePackages"},
         "C:70:      "},
        {"packages only: C 70 all the same", false, true, 4 << 20, 0, {"ZelkUpgradePackages"},
         "C:70:      "},
        {"archive only", true, false, 4 << 20, 0, {"ZelkUpgrade.tar.gz"}, "C:70:      "},
        // Moved into the old folder, the new packages would lie unused
        // below the old ones.
        {"packages replace an earlier update's", false, true, 4 << 20, 0, {"ZelkUpgradePackages"},
         "C:70:      ", true},
        {"nothing to move", false, false, 4 << 20, 0, {}, "C:70:      "},
        // Moved into that folder, the archive would never be found.
        {"archive replaces a folder of its name", true, false, 4 << 20, 0, {"ZelkUpgrade.tar.gz"},
         "C:70:      ", false, true},
        // The volume fills up half-way: what was there of an earlier update
        // goes too.
        {"archive does not fit", true, true, 64 * 1024, -1, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        run({"/bin/rm", "-rf", patch});
        makeDir(patch);
        if (c.hasArchive) writeFile(patch + "/hda1.tgz", archive);
        if (c.hasPackages) writeFile(patch + "/packages/app one.spk", "package");
        Volume volume(volumePath, c.volumeBytes);
        writeFile(volumePath + "/ZelkUpgrade.tar", "left from an earlier update");
        if (c.result != 0 || c.earlierPackages) writeFile(volumePath + "/ZelkUpgradePackages/old.spk", "old");
        if (c.archiveNamedFolder) writeFile(volumePath + "/ZelkUpgrade.tar.gz/old.tgz", "old");
        std::remove(UPDT_PROGRESS_FILE);
        std::snprintf(gszVolume, sizeof gszVolume, "%s", volumePath.c_str());
        ASSERT_EQ(std::string(gszVolume), volumePath);

        SyslogCapture log;
        EXPECT_EQ(UPDTMoveUpgradeFiles(patch.c_str(), volumePath.c_str()), c.result);
        SyncLog(log);
        std::vector<std::string> expected = c.volume;
        if (c.result == 0) expected.push_back("ZelkUpgrade.tar");  // only a failure removes it
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Entries(volumePath), expected);
        EXPECT_EQ(ProgressFileText(), c.progress);
        if (c.result == 0 && c.hasArchive) {
            EXPECT_EQ(readFile(volumePath + "/ZelkUpgrade.tar.gz"), archive);
            EXPECT_FALSE(targetExists(patch + "/hda1.tgz"));
        }
        if (c.result == 0 && c.hasPackages) {
            EXPECT_EQ(Entries(volumePath + "/ZelkUpgradePackages"), std::vector<std::string>{"app one.spk"});
            EXPECT_FALSE(targetExists(patch + "/packages"));
        }
        EXPECT_EQ(LogHas(log, "Move hda1.tgz to ZelkUpgrade.tar.gz"), c.hasArchive);
        EXPECT_EQ(LogHas(log, "UPDTExecute(/bin/mv -f -- " + patch + "/hda1.tgz " + volumePath +
                                  "/ZelkUpgrade.tar.gz) fail."),
                  c.result != 0);
        EXPECT_FALSE(LogHas(log, "mv packages to"));
        ExpectNothingRan();
    }
    EXPECT_EQ(UPDTMoveUpgradeFiles(nullptr, volumePath.c_str()), -1);
}

// A failed move of the packages is only logged.
TEST(UpgradeFiles, PackagesThatCannotMoveDoNotFailTheMove)
{
    makeDir("/tmp/patch/packages");
    writeFile("/tmp/patch/packages/a.spk", std::string(2 << 20, 'p'));  // the volume has no room
    Volume volume("/volume1", 1 << 20);
    SyslogCapture log;
    EXPECT_EQ(UPDTMoveUpgradeFiles("/tmp/patch", "/volume1"), 0);
    EXPECT_TRUE(log.waitFor("mv packages to /volume1/ZelkUpgradePackages fail."));
    EXPECT_EQ(ProgressFileText(), "C:70:      ");
}

// The system patch files of the patch directory (the current directory)
// are copied to "/.zelk/patch" of the disk's system partition.
TEST(UpgradeFiles, SystemPatchFilesGoToTheDisksSystemPartition)
{
    const std::string patch = "/tmp/" + kOddName;
    struct Case {
        const char *name;
        std::uint64_t diskBytes;
        std::vector<std::string> files;  // of the patch directory
        bool mountFails;
        int ok;
        const char *logLine;
    };
    const std::vector<std::string> all = {"zImage", "rd.bin", "updater", "VERSION"};
    const Case cases[] = {
        {"copied", 8 << 20, all, false, 1,
         "successfully backup image for System Migration in path (/tmpRoot/.zelk/patch)."},
        {"disk too small: nothing deleted or copied", 256 * 1024, all, false, 0,
         "not enough space for backup zelk image."},
        {"a missing file stops before the folder is emptied", 8 << 20,
         {"zImage", "updater", "VERSION"}, false, 0, "can't stat file rd.bin"},
        {"disk cannot be mounted", 8 << 20, all, true, 0, "fail to mount root partition at /tmpRoot"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DiskMount disk(c.diskBytes);
        DiskMount::SetFails(c.mountFails);
        writeFile("/tmp/disk/.zelk/patch/old-zImage", "old");
        run({"/bin/rm", "-rf", patch});
        for (const std::string &f : c.files) writeFile(patch + "/" + f, std::string(100 * 1024, f[0]));
        ASSERT_EQ(chdir(patch.c_str()), 0);

        SyslogCapture log;
        const int rc = UPDTBackupMigrationImage();
        EXPECT_EQ(rc == 0, c.ok == 1) << rc;
        EXPECT_TRUE(log.waitFor(c.logLine)) << c.logLine;
        if (c.ok) {
            std::vector<std::string> sorted = all;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(Entries("/tmp/disk/.zelk/patch"), sorted);
            for (const std::string &f : all)
                EXPECT_EQ(readFile("/tmp/disk/.zelk/patch/" + f), std::string(100 * 1024, f[0])) << f;
        } else {
            EXPECT_EQ(Entries("/tmp/disk/.zelk/patch"), std::vector<std::string>{"old-zImage"});
        }
        EXPECT_FALSE(IsMounted("/tmpRoot"));
        ExpectNothingRan();
        ASSERT_EQ(chdir("/"), 0);
        DiskMount::SetFails(false);
    }
}

// The "-d" mode of the program: the patch in the folder against the system
// on the disk, while the appliance runs from a network install.
TEST(UpgradeFiles, OnDiskCheckOfTheProgram)
{
    DiskMount disk;
    const std::string oddFolder = "/tmp/p q;$(id)`id`&'\"|";  // fits the 32-byte volume setting
    ASSERT_LT(oddFolder.size(), 32u);
    struct Case {
        const char *name;
        bool network;
        bool mountFails;
        std::optional<std::string> diskVersion;  // nullopt: no system on the disk
        std::optional<std::string> patch;        // nullopt: no "VERSION"
        int status;
    };
    const Case cases[] = {
        {"not a network install", false, false, SystemVersion(), PatchVersion(), 255},
        {"disk cannot be mounted", true, true, SystemVersion(), PatchVersion(), 5},
        {"disk without a system", true, false, std::nullopt, PatchVersion(), 0},
        {"disk without a system, patch without VERSION", true, false, std::nullopt, std::nullopt, 0},
        {"patch newer", true, false, SystemVersion(), PatchVersion(), 0},
        {"same build", true, false, SystemVersion({{"buildnumber", "2100"}}), PatchVersion(), 0},
        {"patch older", true, false, SystemVersion({{"buildnumber", "2101"}}), PatchVersion(), 10},
        {"patch without VERSION", true, false, SystemVersion(), std::nullopt, 7},
        {"patch without model id", true, false, SystemVersion(), PatchVersion({{"unique", std::nullopt}}), 9},
        {"disk major version 1", true, false, SystemVersion({{"majorversion", "1"}}), PatchVersion(), 13},
        // An old system on the disk needs no intermediate firmware.
        {"disk 2.0", true, false, SystemVersion({{"majorversion", "2"}, {"minorversion", "0"}}),
         PatchVersion(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.network)
            rmdir("/initrd");
        else
            makeDir("/initrd");
        DiskMount::SetFails(c.mountFails);
        DiskMount::Clear();
        if (c.diskVersion) WriteSystem("/tmp/disk", Unique(kModel), *c.diskVersion);
        run({"/bin/rm", "-rf", oddFolder});
        makeDir(oddFolder);
        if (c.patch) writeFile(oddFolder + "/VERSION", *c.patch);
        const std::size_t mountsBefore = disk.calls().size();

        const auto r = run({YLIB_BUILD_DIR "/updater", "-d", oddFolder});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(disk.calls().size() - mountsBefore, c.network ? 1u : 0u);
        EXPECT_FALSE(IsMounted("/tmpRoot"));
        ExpectNothingRan();
    }
}

} // namespace
