// A share change killed with -9 at each file of its data copy: no file is
// ever lost (each one stays whole at the old path, in the copy area, in the
// renamed "_bkp" folder or at the new path) and a second change completes.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/preload/devices_control.h"
#include "testing/support/fixtures/share_volumes.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/ecryptfs_tools.h"
#include "testing/support/standins/standin.h"
#include "testing/support/sweeps/kill_sweep.h"
#include "ylib_error.h"
#include "zelk_share.h"

namespace {

namespace fs = std::filesystem;
using namespace ylib_testing;

// A share's data with blanks, non-ASCII and a leading "-" in its names.
FileTree makeData(const std::string &root)
{
    makeDir(root, 0777);
    writeFile(root + "/a film.mkv", "frames");
    writeFile(root + "/\xc3\xa9t\xc3\xa9 2024.txt", "summer");
    writeFile(root + "/-rf", "dash");
    writeFile(root + "/sub dir/big", std::string(70000, 'x'));
    writeFile(root + "/sub dir/\xe6\x97\xa5\xe6\x9c\xac/z", "deep");
    return fileTree(root);
}

// The one "<path>_bkp<seconds>" folder an encryption renamed the data to.
std::string bkpOf(const std::string &path)
{
    std::string found;
    const fs::path p(path);
    for (const auto &e : fs::directory_iterator(p.parent_path()))
        if (e.path().filename().string().rfind(p.filename().string() + "_bkp", 0) == 0)
            found = e.path().string();
    return found;
}

void expectNothingLost(const FileTree &data, const std::vector<std::string> &places)
{
    std::vector<FileTree> seen;
    for (const std::string &p : places) seen.push_back(fileTree(p));
    for (const auto &[path, content] : data) {
        bool whole = false;
        for (const FileTree &t : seen) whole = whole || (t.count(path) && t.at(path) == content);
        EXPECT_TRUE(whole) << path;
    }
}

std::string PathOf(const char *name)
{
    PZELKSHARE raw = nullptr;
    const int rc = ZELKShareGet(name, &raw);
    const std::string path = rc == 0 ? raw->szPath : "";
    ZELKShareFree(raw);
    return path;
}

// A fresh appliance for each try: the share "video" on /volume1 holding
// the data, and an empty /volume2.
struct VideoAppliance {
    ShareVolumes volumes{{{.number = 1}, {.number = 2}}};
    FileTree data;
    VideoAppliance()
    {
        removeTree(ZELK_SHARE_DB_PATH);
        removeTree(ZELK_SHARE_ENC_KEY_DIR);
        writeFile(ZELK_STANDIN_NO_PAUSE, "");
        writeShareAccounts({"alice"});
        writeSmbConf("[global]\n\tworkgroup=WORKGROUP\n[video]\n\tpath=/volume1/video\n");
        // The database was built long before the change: a configuration
        // the killed change wrote is then newer than what it was built from.
        shiftMtime(ZELK_SMB_CONF, -10);
        writeFile("/etc/zelkinfo.conf", "hostname=\"box\"\n");
        StandinProgram("/usr/zelk/bin/zelkacltool", "exit 0\n");
        data = makeData("/volume1/video");
        ylib_testing::clearFaults();
    }
    ~VideoAppliance() { ylib_testing::clearFaults(); }
};

// Every entry the data copy makes gets its archive bit through fcntl 16:
// the change is killed at the k-th such call, wherever in the change that
// falls, until a k is past the whole change.
void killAtFile(unsigned k)
{
    ylib_testing::addFault({.call = "fcntl", .request = 16, .nth = k, .error = -SIGKILL});
}

TEST(ShareSetKilled, AMoveToAnotherVolumeLosesNoFileAndASecondChangeCompletes)
{
    ASSERT_TRUE(ylib_testing::loaded());
    bool finished = false;
    unsigned kills = 0;
    for (unsigned k = 1; !finished && k < 50; k = ylib_testing::nextKillPoint(k)) {
        SCOPED_TRACE("killed at file " + std::to_string(k));
        VideoAppliance fx;
        killAtFile(k);
        const int status = inChild([] { return setShare("video", {.name = "video", .path = "/volume2/video"}); });
        ylib_testing::clearFaults();
        if (status == 0) {
            finished = true;
        } else {
            ASSERT_EQ(status, 128 + SIGKILL);
            ++kills;
            expectNothingLost(fx.data, {"/volume1/video", "/volume2/@tmp/video/video", "/volume2/video"});
            // The share stays out of reach at its old place until a change
            // completes.
            EXPECT_EQ(PathOf("video"), "/volume1/video");
            EXPECT_NE(flagsOf("video") & ZELKSHARE_FLAG_FORBIDDEN, 0u);
            ASSERT_EQ(setShare("video", {.name = "video", .path = "/volume2/video"}), 0)
                << std::hex << YLIBCErrorGetCode();
        }
        EXPECT_EQ(fileTree("/volume2/video"), fx.data);
        EXPECT_NE(access("/volume1/video", F_OK), 0);
        EXPECT_NE(access("/volume2/@tmp/video", F_OK), 0);
        EXPECT_EQ(PathOf("video"), "/volume2/video");
        EXPECT_EQ(flagsOf("video") & ZELKSHARE_FLAG_FORBIDDEN, 0u);
    }
    EXPECT_TRUE(finished);
    EXPECT_GE(kills, ylib_testing::killsOfThisBuild(5)) << "the copy never reached the files it is killed at";
}

TEST(ShareSetKilled, AnEncryptionLosesNoFileAndASecondEncryptionCompletes)
{
    ASSERT_TRUE(ylib_testing::loaded());
    bool finished = false;
    unsigned kills = 0;
    for (unsigned k = 1; !finished && k < 50; k = ylib_testing::nextKillPoint(k)) {
        SCOPED_TRACE("killed at file " + std::to_string(k));
        VideoAppliance fx;
        const ylib_testing::Tools tools = ylib_testing::installEcryptfsTools();
        ZELKSHAREENC save{};
        std::snprintf(save.szName, sizeof save.szName, "video");
        std::snprintf(save.szPassphrase, sizeof save.szPassphrase, "s3cret");
        save.keyAction = ZELK_SHARE_KEY_PLAIN;
        ASSERT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_SAVE, &save), 0);
        killAtFile(k);
        const int status =
            inChild([] { return setShare("video", {.name = "video", .path = "/volume1/video", .flags = 2}); });
        ylib_testing::clearFaults();
        if (status == 0) {
            finished = true;
        } else {
            ASSERT_EQ(status, 128 + SIGKILL);
            ++kills;
            // The plain data goes from "_bkp" only once the copy is whole.
            const std::string bkp = bkpOf("/volume1/video");
            if (bkp.empty()) {
                EXPECT_EQ(fileTree("/volume1/@video@"), fx.data);
            } else {
                expectNothingLost(fx.data, {bkp, "/volume1/@video@"});
            }
            // A stopped encryption stays stored locked and out of reach.
            EXPECT_EQ(flagsOf("video") & 0xB, 0xBu);
            ASSERT_EQ(setShare("video", {.name = "video", .path = "/volume1/video", .flags = 2}), 0)
                << std::hex << YLIBCErrorGetCode();
        }
        EXPECT_EQ(flagsOf("video") & 0xF, 2u);
        EXPECT_EQ(fileTree("/volume1/@video@"), fx.data);
        EXPECT_EQ(bkpOf("/volume1/video"), "");
        umount2("/volume1/video", MNT_DETACH);
    }
    EXPECT_TRUE(finished);
    EXPECT_GE(kills, ylib_testing::killsOfThisBuild(5)) << "the copy never reached the files it is killed at";
}

}  // namespace
