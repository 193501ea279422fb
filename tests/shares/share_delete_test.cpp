// Deleting shared folders in batches: the items' codes, the plug-ins' view
// of the batch, the Samba configuration as Samba's own parser reads it, the
// data moved aside and removed in the background, and the settings, links
// and mounts that follow a deleted share.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <map>
#include <string>
#include <tuple>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "shares/internal/pending_change.h"
#include "testing/preload/control.h"
#include "testing/support/fixtures/share_volumes.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/mkdir_hold.h"
#include "testing/support/standins/layer_libs.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_services.h"
#include "testing/support/standins/sys_tree.h"
#include "testing/support/standins/user_batch.h"
#include "ylib_error.h"
#include "ylib_mresult.h"
#include "zelk_backup.h"
#include "zelk_nfs.h"
#include "zelk_share.h"

namespace {

using namespace ylib_testing;
namespace fs = std::filesystem;

const char kEte[] = "\xc3\xa9t\xc3\xa9";  // "été"

// Collects every child this test process still has: the background removal
// and the surveillance clean-up are started without a wait.
void ReapChildren()
{
    for (;;) {
        int status = 0;
        if (waitpid(-1, &status, 0) > 0 || errno == EINTR) continue;
        return;
    }
}

// What "@tmp" of the first volume holds.
std::vector<std::string> TmpEntries()
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator("/volume1/@tmp", ec))
        out.push_back(e.path().filename().string());
    return out;
}

struct Batch {
    int result = 0;
    int code = 0;
    std::vector<int> items;
    bool pluginOk = true;
};

Batch Delete(std::vector<const char *> names, int cleanData)
{
    PYLIBMRESULT r = YLIBCMResultAlloc();
    Batch b;
    YLIBCErrorSetCode(0);
    b.result = ZELKShareDelete(names.data(), static_cast<int>(names.size()), cleanData, &r);
    b.code = YLIBCErrorGetCode();
    if (r != nullptr) {
        b.items.assign(r->coreError, r->coreError + r->nItems);
        b.pluginOk = YLIBCMResultPluginSuccess(r) == 1;
    }
    YLIBCMResultFree(r);
    return b;
}

const std::map<std::string, std::string> kAllShares = {
    {"music", "/volume1/music"},
    {"my files", "/volume1/my files"},
    {kEte, std::string("/volume1/") + kEte},
    {"public", "/volume1/public"},
    {"surveillance", "/volume1/surveillance"},
    {"usbshare1", "/volumeUSB1/usbshare1"},
    {"video", "/volume1/video"},
};

std::map<std::string, std::string> Without(std::initializer_list<const char *> gone)
{
    auto out = kAllShares;
    for (const char *name : gone) out.erase(name);
    return out;
}

// An appliance with one volume holding the shares of kAllShares, each with
// a file in it; the board's switches and the settings as given.
struct AllSharesAppliance {
    ShareVolumes volumes;
    explicit AllSharesAppliance(const std::string &switches = "", const std::string &info = "")
    {
        writeShareAccounts({"alice"});
        writeFile("/etc.defaults/zelkinfo.conf", "maxdisks=\"4\"\n" + switches);
        writeFile("/etc/zelkinfo.conf", "hostname=\"box\"\n" + info);
        std::string conf = "[global]\n\tworkgroup=WORKGROUP\n";
        for (const auto &[name, path] : kAllShares) {
            conf += "[" + name + "]\n\tpath=" + path + "\n\tcomment=about " + name + "\n";
            if (path.rfind("/volume1/", 0) == 0) {
                makeDir(path, 0777);
                writeFile(path + "/a file of " + name, "data of " + name);
            }
        }
        writeSmbConf(conf);
    }
};

// The batch deletion of one share with its data, in a child that the
// share-sync tool kills: the tool runs after the folder went into "@tmp"
// and before the configuration is written. The tool is quiet after it.
testing::AssertionResult KilledAtTheSyncTool(const char *name)
{
    const StandinProgram s2s(ZELK_S2S_RM_WATCHED_SHARE, "kill -9 $PPID\n");
    // The tool's calls are recorded for the whole case: an earlier deletion
    // of the same case may have run it already.
    const std::size_t before = s2s.calls().size();
    const int status = inChild([name] {
        const char *names[] = {name};
        PYLIBMRESULT r = YLIBCMResultAlloc();
        ZELKShareDelete(names, 1, 1, &r);
        return 0;
    });
    const std::size_t calls = s2s.calls().size() - before;
    const StandinProgram quiet(ZELK_S2S_RM_WATCHED_SHARE, "exit 0\n");
    if (status != 128 + SIGKILL || calls != 1)
        return testing::AssertionFailure() << "the deletion ended with status " << status
                                           << " after " << calls << " calls of the share-sync tool";
    return testing::AssertionSuccess();
}

TEST(ShareDelete, TheBatchDeletesWhatItFindsAndShowsThePluginsEveryName)
{
    AllSharesAppliance fx;
    ylib_testing::installDumpPlugin("share_delete", "2.0");
    const Batch b = Delete({"music", "my files", kEte, "nosuch"}, 0);
    EXPECT_EQ(b.result, 0) << std::hex << b.code;
    EXPECT_EQ(b.items, (std::vector<int>{0, 0, 0, 0x1400}));
    EXPECT_TRUE(b.pluginOk);
    // Without clean data the folders stay as they were.
    EXPECT_EQ(readFile("/volume1/my files/a file of my files"), "data of my files");
    EXPECT_EQ(readFile(std::string("/volume1/") + kEte + "/a file of " + kEte),
              std::string("data of ") + kEte);
    EXPECT_EQ(sambaPaths(), Without({"music", "my files", kEte}));

    const auto pre = ylib_testing::pluginEnv("share_delete", "2.0", "pre");
    const auto post = ylib_testing::pluginEnv("share_delete", "2.0", "post");
    ASSERT_FALSE(pre.empty());
    ASSERT_FALSE(post.empty());
    const std::map<std::string, std::pair<std::string, std::string>> want = {
        // name: before, after
        {"NITEMS", {"4", "4"}},
        {"CLEAN_DATA", {"0", "0"}},
        {"SHARE_NAME_2", {"my files", "my files"}},
        {"SHARE_PATH_2", {"/volume1/my files", "/volume1/my files"}},
        {"SHARE_NAME_3", {kEte, kEte}},
        {"SHARE_STATUS_1", {"normal", "normal"}},
        {"SHARE_OP_RESULT_1", {"0x2A00", "0x0000"}},
        {"SHARE_NAME_4", {"nosuch", "nosuch"}},
        {"SHARE_PATH_4", {"", ""}},
        {"SHARE_OP_RESULT_4", {"0x1400", "0x1400"}},
        {"RESULT", {"0", "0"}},
    };
    for (const auto &[name, values] : want) {
        SCOPED_TRACE(name);
        EXPECT_EQ(pre.count(name) ? pre.at(name) : "<unset>", values.first);
        EXPECT_EQ(post.count(name) ? post.at(name) : "<unset>", values.second);
    }

    // A second batch over the rewritten configuration; a missing name is
    // the caller's error and has no record for the plug-ins.
    const Batch again = Delete({"video", nullptr, ""}, 0);
    EXPECT_EQ(again.result, 0);
    EXPECT_EQ(again.items, (std::vector<int>{0, 0x0D00, 0x0D00}));
    EXPECT_EQ(ylib_testing::pluginEnv("share_delete", "2.0", "post").count("SHARE_NAME_2"), 0u);
    EXPECT_EQ(sambaPaths(), Without({"music", "my files", kEte, "video"}));
}

TEST(ShareDelete, OnlyUnknownNamesRunNoPluginAndBadArgumentsAreRefused)
{
    AllSharesAppliance fx;
    ylib_testing::installDumpPlugin("share_delete", "2.0");
    const std::string conf = readFile(ZELK_SMB_CONF);
    struct Case {
        const char *what;
        std::vector<const char *> names;
        std::vector<int> items;
        int code;
    };
    const Case cases[] = {
        {"no such shares", {"nosuch", "NOPE"}, {0x1400, 0x1400}, 0x1400},
        {"missing names", {nullptr, ""}, {0x0D00, 0x0D00}, 0x0D00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Batch b = Delete(c.names, 1);
        EXPECT_EQ(b.result, -1);
        EXPECT_EQ(b.code, c.code);
        EXPECT_EQ(b.items, c.items);
    }
    EXPECT_TRUE(ylib_testing::pluginEnv("share_delete", "2.0", "pre").empty());
    EXPECT_TRUE(ylib_testing::pluginEnv("share_delete", "2.0", "post").empty());

    const char *names[] = {"music"};
    PYLIBMRESULT r = YLIBCMResultAlloc();
    PYLIBMRESULT none = nullptr;
    EXPECT_EQ(ZELKShareDelete(names, 0, 1, &r), 0);
    EXPECT_EQ(ZELKShareDelete(nullptr, 1, 1, &r), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    EXPECT_EQ(ZELKShareDelete(names, -1, 1, &r), -1);
    EXPECT_EQ(ZELKShareDelete(names, 1, 1, nullptr), -1);
    EXPECT_EQ(ZELKShareDelete(names, 1, 1, &none), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    YLIBCMResultFree(r);
    EXPECT_EQ(readFile(ZELK_SMB_CONF), conf);
    EXPECT_EQ(readFile("/volume1/music/a file of music"), "data of music");
}

TEST(ShareDelete, CleanDataFreesThePathAtOnceAndRemovesTheDataInTheBackground)
{
    AllSharesAppliance fx;
    makeDir("/volume1/music/sub dir", 0755);
    writeFile("/volume1/music/sub dir/" + std::string(kEte), "deep");
    // A path that leaves the volume never reaches the removal.
    writeFile(ZELK_SMB_CONF, readFile(ZELK_SMB_CONF) + "[odd]\n\tpath=/volume1/../etc\n");
    shiftMtime(ZELK_SMB_CONF, 5);
    const Batch b = Delete({"music", "odd", "my files"}, 1);
    EXPECT_EQ(b.result, 0) << std::hex << b.code;
    EXPECT_EQ(b.items, (std::vector<int>{0, 0x0D00, 0}));
    struct stat st {};
    EXPECT_NE(lstat("/volume1/music", &st), 0);
    EXPECT_NE(lstat("/volume1/my files", &st), 0);
    EXPECT_EQ(lstat("/etc/passwd", &st), 0);
    auto paths = Without({"music", "my files"});
    paths["odd"] = "/volume1/../etc";
    EXPECT_EQ(sambaPaths(), paths);
    // Once the removal has ended, "@tmp" itself is left, empty.
    ReapChildren();
    EXPECT_EQ(TmpEntries(), std::vector<std::string>{});
    ASSERT_EQ(lstat("/volume1/@tmp", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
}

TEST(ShareDelete, TheUsbDestinationIsResetAndTheSdOneLeftAlone)
{
    AllSharesAppliance fx("usbcopy=\"yes\"\nsdcopy=\"yes\"\n",
                 "usbcopyfolder=\"video\"\nsdcopyfolder=\"music\"\n");
    const Batch b = Delete({"video"}, 0);
    EXPECT_EQ(b.result, 0) << std::hex << b.code;
    EXPECT_TRUE(b.pluginOk);
    EXPECT_EQ(infoOrAbsent("usbcopyfolder"), "public");
    EXPECT_EQ(infoOrAbsent("sdcopyfolder"), "music");
    // The default itself deleted with the destination: no share is named.
    ASSERT_EQ(Delete({"music", "public"}, 0).result, 0);
    EXPECT_EQ(infoOrAbsent("sdcopyfolder"), "");
}

TEST(ShareDelete, AShareWhoseMountCannotBeUndoneStays)
{
    AllSharesAppliance fx;
    makeDir("/volume1/video/disc one");
    MountTableLines table("/dev/loop0 /volume1/video/disc\\040one iso9660 ro 0 0\n");
    {
        const auto tool = zelkmountStandin({"/volume1/video/disc one"});
        const Batch b = Delete({"video", "music"}, 1);
        EXPECT_EQ(b.result, 0);
        EXPECT_EQ(b.items, (std::vector<int>{0x2C00, 0}));
        EXPECT_EQ(readFile("/volume1/video/a file of video"), "data of video");
        EXPECT_EQ(sambaPaths(), Without({"music"}));
    }
    removeTree(ZELK_STANDIN_CALLS);
    const auto tool = zelkmountStandin();
    EXPECT_EQ(Delete({"video"}, 0).items, std::vector<int>{0});
    ASSERT_EQ(tool.calls().size(), 1u);
    EXPECT_EQ(tool.calls()[0].args, (std::vector<std::string>{"--remove", "/volume1/video/disc one"}));
    EXPECT_EQ(sambaPaths(), Without({"music", "video"}));
    ReapChildren();
}

TEST(ShareDelete, TheSettingsAndLinksThatNameADeletedShareFollowIt)
{
    AllSharesAppliance fx("supportNFS=\"yes\"\nsupport_s2s=\"yes\"\nsupportsurveillance=\"yes\"\n",
                 "time_machine_share=\"USBSHARE1\"\nftpanonymousroot=\"Surveillance\"\n"
                 "ftpanonymouschroot=\"yes\"\n");
    ylib_testing::installRcScripts({"S99avahi.sh"});
    ylib_testing::installLayerLib(ylib_testing::LayerLib::Exportent);
    const StandinProgram s2s(ZELK_S2S_RM_WATCHED_SHARE, "exit 0\n");
    const StandinProgram kwevent(ZELK_SHARE_KWEVENT, "exit 0\n");
    writeFile(ZELK_SHARE_MAP_FILE,
              "[usbshare1]\n\tpath=/volumeUSB1/usbshare1\n\tdisplay name=usbshare1\n"
              "[usbshare2]\n\tpath=/volumeUSB1/usbshare2\n\tdisplay name=usbshare2\n");
    const std::string rw = "(rw,sync,no_wdelay,no_root_squash,insecure_locks,anonuid=0,anongid=0)";
    writeFile(ZELK_NFS_EXPORTS, "\n/volume1/surveillance\thost1" + rw + "\n/volume1/video\thost2" + rw, 0600);
    makeDir("/var/services");
    ASSERT_EQ(symlink("/volume1/surveillance", "/var/services/surveillance"), 0);

    const SyslogCapture log;
    const Batch b = Delete({"usbshare1", "surveillance"}, 0);
    EXPECT_EQ(b.result, 0) << std::hex << b.code;
    EXPECT_EQ(b.items, (std::vector<int>{0, 0}));
    ReapChildren();

    const std::string map = readFile(ZELK_SHARE_MAP_FILE);
    EXPECT_EQ(map.find("[usbshare1]"), std::string::npos) << map;
    EXPECT_NE(map.find("[usbshare2]"), std::string::npos) << map;
    EXPECT_EQ(infoOrAbsent("time_machine_share"), "");
    EXPECT_EQ(infoOrAbsent("ftpanonymousroot"), "");
    EXPECT_EQ(infoOrAbsent("ftpanonymouschroot"), "no");
    const std::string exports = readFile(ZELK_NFS_EXPORTS);
    std::string lines;
    for (const std::string &l : log.lines()) lines += l + "\n";
    EXPECT_EQ(exports.find("/volume1/surveillance"), std::string::npos) << exports << lines;
    EXPECT_NE(exports.find("/volume1/video\thost2"), std::string::npos) << exports;
    ASSERT_EQ(s2s.calls().size(), 2u);
    EXPECT_EQ(s2s.calls()[0].args.at(0), "usbshare1");
    EXPECT_EQ(s2s.calls()[1].args.at(0), "surveillance");
    struct stat st {};
    EXPECT_NE(lstat("/var/services/surveillance", &st), 0);
    ASSERT_EQ(kwevent.calls().size(), 1u);
    EXPECT_EQ(kwevent.calls()[0].args, std::vector<std::string>{"-b"});
    EXPECT_EQ(sambaPaths(), Without({"usbshare1", "surveillance"}));
}

TEST(ShareDelete, AFailedDumpReportsEveryItemAsNotDone)
{
    AllSharesAppliance fx;
    // The configuration cannot be replaced while a bind mount holds it.
    ASSERT_EQ(mount(ZELK_SMB_CONF, ZELK_SMB_CONF, nullptr, MS_BIND, nullptr), 0);
    const Batch b = Delete({"music", "nosuch"}, 0);
    // With clean data the folder already left its path: a share reported
    // as not deleted keeps its data whole in "@tmp".
    const Batch clean = Delete({"video"}, 1);
    umount2(ZELK_SMB_CONF, MNT_DETACH);
    EXPECT_EQ(b.result, -1);
    EXPECT_EQ(b.items, (std::vector<int>{0x2A00, 0x2A00}));
    EXPECT_EQ(clean.result, -1);
    EXPECT_EQ(clean.items, std::vector<int>{0x2A00});
    ReapChildren();
    const auto tmp = TmpEntries();
    ASSERT_EQ(tmp.size(), 1u);
    EXPECT_EQ(readFile("/volume1/@tmp/" + tmp[0] + "/a file of video"), "data of video");
    // The database agrees with the configuration again.
    PZELKSHARE music = nullptr;
    EXPECT_EQ(ZELKShareGet("music", &music), 0);
    ZELKShareFree(music);
    EXPECT_EQ(sambaPaths(), kAllShares);
}

TEST(ShareDelete, AKilledBatchLeavesTheDataWholeInTmpAndARerunEndsIt)
{
    AllSharesAppliance fx("support_s2s=\"yes\"\n");
    makeDir("/volume1/surveillance/day 1");
    writeFile("/volume1/surveillance/day 1/cam.mp4", std::string(100000, 'v'));
    ASSERT_TRUE(KilledAtTheSyncTool("surveillance"));

    struct stat st {};
    EXPECT_NE(lstat("/volume1/surveillance", &st), 0);
    const auto tmp = TmpEntries();
    ASSERT_EQ(tmp.size(), 1u);
    EXPECT_EQ(tmp[0].rfind("surveillance.", 0), 0u) << tmp[0];
    const std::string moved = "/volume1/@tmp/" + tmp[0];
    EXPECT_EQ(readFile(moved + "/day 1/cam.mp4"), std::string(100000, 'v'));
    EXPECT_EQ(readFile(moved + "/a file of surveillance"), "data of surveillance");
    EXPECT_EQ(sambaPaths(), kAllShares);

    const Batch b = Delete({"surveillance"}, 0);
    EXPECT_EQ(b.result, 0) << std::hex << b.code;
    EXPECT_EQ(b.items, std::vector<int>{0});
    ReapChildren();
    EXPECT_EQ(sambaPaths(), Without({"surveillance"}));
    EXPECT_EQ(readFile(moved + "/day 1/cam.mp4"), std::string(100000, 'v'));
}

// A killed batch's record stays while the database cannot be opened: the
// call that could not finish it fails, and the next one finishes it.
TEST(ShareDelete, AKilledBatchsRecordOutlivesADatabaseThatDoesNotOpen)
{
    AllSharesAppliance fx("support_s2s=\"yes\"\n");
    ASSERT_TRUE(KilledAtTheSyncTool("music"));
    const StandinProgram quiet(ZELK_S2S_RM_WATCHED_SHARE, "exit 0\n");
    ASSERT_EQ(TmpEntries().size(), 1u);
    // No table, and no configuration to build one from.
    ::unlink(ZELK_SHARE_DB_PATH);
    const std::string conf = readFile(ZELK_SMB_CONF);
    ASSERT_EQ(::unlink(ZELK_SMB_CONF), 0);
    const Batch failed = Delete({"video"}, 0);
    EXPECT_EQ(failed.result, -1);
    EXPECT_TRUE(zelk::share::set::ReadPendingDeletion().has_value());

    writeSmbConf(conf);
    const Batch b = Delete({"video"}, 0);
    EXPECT_EQ(b.result, 0) << std::hex << b.code;
    ReapChildren();
    EXPECT_EQ(sambaPaths(), Without({"music", "video"}));
    EXPECT_EQ(TmpEntries(), std::vector<std::string>{});
    EXPECT_FALSE(zelk::share::set::ReadPendingDeletion().has_value());
}

// A batch whose record cannot be written is not begun: it fails with the
// error state set, every item not done, nothing changed and no record of
// it left (one that reached the disk before its folder sync failed is
// taken back, or put back to the killed batch's record it replaced); asked
// again, it deletes.
TEST(ShareDelete, ABatchWhoseRecordCannotBeWrittenChangesNothing)
{
    const std::string record = std::string(zelk::share::set::kPendingDeletionFile) + "*";
    struct Case {
        const char *what;
        Fault fault;
        bool killedBefore;  // a killed batch of music left its record
    } cases[] = {
        {"its write", {.call = "write", .device = record, .error = ENOSPC}, false},
        {"its rename", {.call = "rename", .device = record, .error = EIO}, false},
        {"its folder's sync", {.call = "fsync", .device = zelk::share::set::kPendingChangeDir, .error = EIO},
         false},
        {"its folder's sync, over a killed batch's record",
         {.call = "fsync", .device = zelk::share::set::kPendingChangeDir, .error = EIO}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AllSharesAppliance fx("support_s2s=\"yes\"\n");
        std::optional<zelk::share::set::PendingDeletion> killed;
        if (c.killedBefore) {
            ASSERT_TRUE(KilledAtTheSyncTool("music"));
            killed = zelk::share::set::ReadPendingDeletion();
            ASSERT_TRUE(killed.has_value());
        }
        const StandinProgram quiet(ZELK_S2S_RM_WATCHED_SHARE, "exit 0\n");
        const std::vector<std::string> tmp = TmpEntries();
        addFault(c.fault);
        const Batch failed = Delete({"video"}, 1);
        EXPECT_EQ(failures().size(), 1u);
        clearFaults();
        EXPECT_EQ(failed.result, -1);
        EXPECT_NE(failed.code, 0);
        EXPECT_EQ(failed.items, std::vector<int>{0x2A00});
        EXPECT_EQ(sambaPaths(), kAllShares);
        EXPECT_EQ(readFile("/volume1/video/a file of video"), "data of video");
        EXPECT_EQ(TmpEntries(), tmp);
        EXPECT_EQ(zelk::share::set::ReadPendingDeletion(), killed);

        const Batch b = Delete({"video"}, 1);
        EXPECT_EQ(b.result, 0) << std::hex << b.code;
        ReapChildren();
        EXPECT_EQ(sambaPaths(), c.killedBefore ? Without({"music", "video"}) : Without({"video"}));
        EXPECT_EQ(TmpEntries(), std::vector<std::string>{});
        EXPECT_FALSE(zelk::share::set::ReadPendingDeletion().has_value());
    }
}

// A deletion with clean data killed at each of its steps: a second one
// with clean data finishes it, whether the share's folder was still in its
// place or already moved aside into "@tmp" with the record still there.
TEST(ShareDelete, AKilledCleanDeletionIsFinishedByTheNext)
{
    struct KillPoint {
        const char *what;
        // Arms the point; the deleter is in child, the point kills it.
        std::function<void(pid_t child)> await;
        bool movedAside;  // the folder is in "@tmp" when it dies
    };
    std::unique_ptr<MkdirHold> hold;
    std::unique_ptr<StandinProgram> s2s;
    const KillPoint points[] = {
        {"as \"@tmp\" is made, before the move",
         [&](pid_t child) {
             EXPECT_TRUE(hold->waitHeld(std::chrono::seconds(20)));
             kill(child, SIGKILL);
             hold->abandon();
         },
         false},
        {"after the move and the database delete, before the configuration is written",
         [&](pid_t) {}, true},
    };
    for (std::size_t i = 0; i < std::size(points); ++i) {
        const KillPoint &p = points[i];
        SCOPED_TRACE(p.what);
        // Each point from a fresh configuration and database.
        ::unlink(ZELK_SHARE_DB_PATH);
        AllSharesAppliance fx("support_s2s=\"yes\"\n");
        removeTree("/volume1/@tmp");
        makeDir("/volume1/music/sub dir", 0755);
        writeFile("/volume1/music/sub dir/deep", "deep");
        if (i == 0)
            hold = std::make_unique<MkdirHold>("/volume1/@tmp");
        else
            s2s = std::make_unique<StandinProgram>(ZELK_S2S_RM_WATCHED_SHARE, "kill -9 $PPID\n");
        Child batch([] {
            const char *names[] = {"music"};
            PYLIBMRESULT r = YLIBCMResultAlloc();
            ZELKShareDelete(names, 1, 1, &r);
            return 0;
        });
        ASSERT_GT(batch.pid(), 0);
        p.await(batch.pid());
        ASSERT_EQ(batch.wait(), 128 + SIGKILL);
        hold.reset();
        // The share-sync tool stays, quiet now.
        s2s = std::make_unique<StandinProgram>(ZELK_S2S_RM_WATCHED_SHARE, "exit 0\n");
        EXPECT_EQ(sambaPaths(), kAllShares);
        struct stat st {};
        EXPECT_EQ(lstat("/volume1/music", &st) != 0, p.movedAside);
        EXPECT_EQ(TmpEntries().size(), p.movedAside ? 1u : 0u);

        const Batch b = Delete({"music"}, 1);
        EXPECT_EQ(b.result, 0) << std::hex << b.code;
        EXPECT_EQ(b.items, std::vector<int>{0});
        ReapChildren();
        EXPECT_EQ(sambaPaths(), Without({"music"}));
        EXPECT_NE(lstat("/volume1/music", &st), 0);
        EXPECT_EQ(TmpEntries(), std::vector<std::string>{});
        PZELKSHARE gone = nullptr;
        EXPECT_EQ(ZELKShareGet("music", &gone), -1);
        ZELKShareFree(gone);
        s2s.reset();
    }
}

// The record a batch keeps while it runs: every share with its name, path,
// flags and whether its data goes, and no text but a whole record of it.
TEST(ShareDelete, TheBatchRecordHoldsItsSharesAndNothingElse)
{
    using zelk::share::set::PendingDeletion;
    PendingDeletion batch;
    for (const auto &[name, path, flags, clean] :
         {std::tuple{"docs", "/volume1/docs", 2u, true},
          std::tuple{"my files\n=", "/volume1/my files\n=", 0u, false}}) {
        PendingDeletion::Share s;
        s.share.name = name;
        s.share.path = path;
        s.share.flags = flags;
        s.cleanData = clean;
        batch.shares.push_back(s);
    }
    const std::string text = zelk::share::set::PendingDeletionText(batch);
    EXPECT_EQ(zelk::share::set::ParsePendingDeletion(text), batch);
    EXPECT_EQ(zelk::share::set::ParsePendingDeletion(
                  zelk::share::set::PendingDeletionText(PendingDeletion{})),
              PendingDeletion{});

    const auto replaced = [&](const std::string &from, const std::string &to) {
        std::string t = text;
        const std::size_t at = t.find(from);
        return at == std::string::npos ? std::string("<not there>") : t.replace(at, from.size(), to);
    };
    const struct {
        const char *what;
        std::string text;
    } refused[] = {
        {"cut short", text.substr(0, text.size() - 1)},
        {"another header", replaced("#pending share deletion", "#pending share change")},
        {"a share fewer than counted", replaced("count=2", "count=3")},
        {"a share more than counted", replaced("count=2", "count=1")},
        {"no data switch", replaced("1.clean=0\n", "")},
        {"a data switch neither 0 nor 1", replaced("0.clean=1", "0.clean=2")},
        {"a name not in hexadecimal", replaced("0.name=", "0.name=zz")},
        {"a key twice", text + "0.clean=1\n"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(zelk::share::set::ParsePendingDeletion(r.text), std::nullopt);
    }
}

}  // namespace
