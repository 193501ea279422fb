// The share database, its rebuild temporaries and the file service's
// recovery marks in /tmp: a link, a FIFO, another user's file or folder
// planted there is never followed, never waited on and never trusted. The
// planted tables (and the link's root-only target) hold a real share
// database naming a share the configuration does not have, so a table
// believed shows as that share.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/internal/source_stamp.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/planting.h"
#include "testing/support/standins/index_standins.h"
#include "testing/support/sweeps/shared_path_cases.h"
#include "testing/support/sweeps/shared_path_table.h"
#include "ylib_error.h"
#include "zelk_index.h"
#include "zelk_service.h"
#include "zelk_share.h"

namespace {

using namespace ylib_testing;

const char kMusicSmbConf[] = "[global]\n"
                             "\tworkgroup=WORKGROUP\n"
                             "[music]\n"
                             "\tpath=/volume1/music\n";
const char kBaitConf[] = "[global]\n"
                         "\tworkgroup=WORKGROUP\n"
                         "[bait]\n"
                         "\tpath=/volume1/bait\n";
const char kBaitCopy[] = "/tmp/share-bait.db";
const char kDeadTemporary[] = ZELK_SHARE_DB_TMP_PATH ".999999";  // no such process

// A share database built from the bait configuration, stamped with the
// time of the configuration then written in its place: current in every
// way the open checks, except that it names "bait" rather than "music".
std::string BaitDatabase()
{
    // The planting user stays known to the name service.
    const std::string uid = std::to_string(otherUid()), gid = std::to_string(otherGid());
    writeShareAccounts({"alice"});
    writeFile("/etc/passwd", readFile("/etc/passwd") + "nobody:x:" + uid + ":" + gid +
                                 "::/nonexistent:/sbin/nologin\n");
    writeFile("/etc/group", readFile("/etc/group") + "nogroup:x:" + gid + ":\n");
    writeSmbConf(kBaitConf);
    PZELKSHAREDB db = ZELKShareDBOpen();
    if (db == nullptr || ZELKShareDBClose(db) != 0)
        throw FixtureError("the bait database was not built");
    struct stat conf {};
    if (stat(ZELK_SMB_CONF, &conf) != 0)
        throw FixtureError("the bait database cannot be taken away");
    writeSmbConf(kMusicSmbConf);
    const timespec times[2] = {conf.st_atim, conf.st_mtim};
    if (utimensat(AT_FDCWD, ZELK_SMB_CONF, times, 0) != 0)
        throw FixtureError("the configuration's time cannot be set");
    // It claims to be built from the configuration now in place, as a
    // table of root's own for it would.
    ylib::bdb::SourceLook look;
    PYLIBBDB raw = YLIBCBdbOpen(ZELK_SHARE_DB_PATH, O_RDWR, 0);
    const bool claimed = raw != nullptr && ylib::bdb::LookAtSource(ZELK_SMB_CONF, look) &&
                         (look.sure = true, ylib::bdb::StoreSourceLook(raw, look) == 0);
    if (raw == nullptr || YLIBCBdbClose(raw) != 0 || !claimed)
        throw FixtureError("the bait database cannot claim the configuration");
    const std::string bait = readFile(ZELK_SHARE_DB_PATH);
    if (unlink(ZELK_SHARE_DB_PATH) != 0)
        throw FixtureError("the bait database cannot be taken away");
    return bait;
}

// 0 when the handle serves the configuration's shares and not the bait's.
long ServesTheConfiguration(PZELKSHAREDB db)
{
    if (db == nullptr)
        return -1;
    PZELKSHARE share = nullptr;
    const bool music = ZELKShareDBGet(db, "music", &share) == 0;
    ZELKShareFree(share);
    share = nullptr;
    const bool bait = ZELKShareDBGet(db, "bait", &share) == 0;
    ZELKShareFree(share);
    return !music ? -2 : bait ? -3 : 0;
}

long OpenShares()
{
    ShareDb db(ZELKShareDBOpen());
    return ServesTheConfiguration(db.get());
}

// A handle opened before the plant took the live name's place.
PZELKSHAREDB g_held = nullptr;

long CheckHeldHandle()
{
    const int r = ZELKShareDBCheckAndRebuild(&g_held);
    const long serves = ServesTheConfiguration(g_held);
    return r != 1 ? -4 : serves;
}

// The rebuild with the plant at the very temporary name it is about to use
// (its own pid): checked here, in the process that knows the name.
long RebuildOverOwnName(Plant kind)
{
    const std::string name = std::string(ZELK_SHARE_DB_TMP_PATH) + "." + std::to_string(getpid());
    try {
        const Planted planted = plantAsOtherUser(name, kind);
        if (ZELKShareDBRebuild() != 0)
            return -1;
        if (const std::string wrong = followedOrTrusted(planted); !wrong.empty()) {
            std::cerr << wrong << "\n";
            return -5;
        }
    } catch (const FixtureError &e) {
        std::cerr << e.what() << "\n";
        return -6;
    }
    return OpenShares();
}

long StopRecoveryMarks()
{
    return YLIBNetService(ZELK_SERVICE_RECOVER, ZELK_SERVICE_STOP, nullptr);
}

std::string RootFileClosedToOthers(const std::string &path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 ||
        (st.st_mode & 022) != 0)
        return path + " is not a file of root's closed to others";
    return {};
}

std::string LiveTableIsOurs() { return RootFileClosedToOthers(ZELK_SHARE_DB_PATH); }

std::string Gone(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? path + " is still there" : std::string();
}

// The key export: nothing planted at the download's name is ever sent.
long ExportSendsNothing()
{
    std::fflush(stdout);
    const int out = ::open("/tmp/export.out", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || ::dup2(out, 1) < 0)
        return -1;
    ::close(out);
    ZELKSHAREENC req{};
    std::snprintf(req.szName, sizeof req.szName, "docs");
    const int rc = ZELKShareEncryptionAction(ZELK_SHARE_ENC_EXPORT, &req);
    const int code = YLIBCErrorGetCode();
    std::fflush(stdout);
    if (rc != -1 || code != YLIB_ERR_NOT_EXIST)
        return -2;
    return readFile("/tmp/export.out").empty() ? 0 : -3;
}

const char kIndexFolder[] = "/volume1/@eaDir/photo";

// A share "photo" with its index on, its side folder made as the index
// makes it (root's, 0777) unless the row plants that folder itself.
std::function<void()> IndexShare(bool withFolder)
{
    return [withFolder] {
        writeSmbConf(std::string(kMusicSmbConf) + "[photo]\n\tpath=/volume1/photo\n\tfileindex=yes\n");
        ylib_testing::writeSwitches({"supportfileindex"});
        ylib_testing::installSqlite();
        makeDir("/volume1/photo");
        makeDir("/volume1/@eaDir", 0777);
        if (withFolder)
            makeDir(kIndexFolder, 0777);
    };
}

// What stands at path is root's regular file holding text (any text when
// text is empty).
std::string RootsIndexFile(const std::string &path, const std::string &text)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0)
        return path + " is not a file of root's";
    if (!text.empty() && readFile(path) != text)
        return path + " holds \"" + readFile(path) + "\"";
    return {};
}

std::string FolderWithIndexFiles()
{
    struct stat st {};
    if (lstat(kIndexFolder, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != 0 ||
        (st.st_mode & 07777) != 0777)
        return std::string(kIndexFolder) + " is not root's 0777 folder";
    const std::string wrong = RootsIndexFile(kPhotoIndexDb, "");
    return wrong.empty() ? RootsIndexFile(kPhotoIndexQueue, "R:\n") : wrong;
}

struct Row {
    const char *name;
    const char *listed;   // the kSharedPaths row it covers
    std::string planted;  // where the plant goes; empty: the operation plants
    std::function<void()> prepare;
    std::function<long(Plant)> operation;
    std::function<std::string()> after;
    std::string bait = {};  // the planted text; empty: the bait database
    bool sideData = false;  // what is made there keeps the 0777 of side data
};

const std::vector<Row> &Rows()
{
    static const std::vector<Row> rows = {
        {"LiveTable", ZELK_SHARE_DB_PATH, ZELK_SHARE_DB_PATH, {}, [](Plant) { return OpenShares(); },
         LiveTableIsOurs},
        // The live name taken over while a handle is open: the check finds
        // the file gone and rebuilds rather than open what is there now.
        {"LiveTableUnderAHeldHandle", ZELK_SHARE_DB_PATH, ZELK_SHARE_DB_PATH,
         [] {
             g_held = ZELKShareDBOpen();
             if (g_held == nullptr || unlink(ZELK_SHARE_DB_PATH) != 0)
                 throw FixtureError("no handle to hold");
         },
         [](Plant) { return CheckHeldHandle(); }, LiveTableIsOurs},
        // Another user's file at a dead builder's name is left alone (only
        // our own leftovers are removed) and never used.
        {"DeadBuildersTemporary", ZELK_SHARE_DB_TMP_PATH ".", kDeadTemporary, {},
         [](Plant) { return long{ZELKShareDBRebuild()} == 0 ? OpenShares() : -1; },
         LiveTableIsOurs},
        {"OwnTemporary", ZELK_SHARE_DB_TMP_PATH ".", "", {}, RebuildOverOwnName, LiveTableIsOurs},
        // The stop removes the marks whatever they are, and never what a
        // link names.
        {"RecoverMark", "/tmp/do_recover.chk", "/tmp/do_recover.chk", {},
         [](Plant) { return StopRecoveryMarks(); }, [] { return Gone("/tmp/do_recover.chk"); }},
        {"RecoverStatusMark", "/tmp/do_recover_status.chk", "/tmp/do_recover_status.chk", {},
         [](Plant) { return StopRecoveryMarks(); },
         [] { return Gone("/tmp/do_recover_status.chk"); }},
        // Whatever stands at the daemon's socket name, no notice is sent
        // and nothing is held up: there is no daemon of root's to hear it.
        {"IndexNotice", ZELK_FINDEX_SOCKET, ZELK_FINDEX_SOCKET,
         [] { writeFile("/etc.defaults/zelkinfo.conf", "supportfileindex=\"yes\"\n"); },
         [](Plant) {
             return ZELKFIndexNotify("photo", 0) == -1 && YLIBCErrorGetCode() == YLIB_ERR_OPEN ? 0L : -1L;
         },
         [] { return std::string(); }},
        // The download file of a key: only the one the key save made is
        // sent; anything else is set aside, and nothing goes out.
        {"ExportKey", ZELK_SHARE_ENC_EXPORT_PREFIX, ZELK_SHARE_ENC_EXPORT_PREFIX "docs", {},
         [](Plant) { return ExportSendsNothing(); },
         [] { return Gone(ZELK_SHARE_ENC_EXPORT_PREFIX "docs"); }},
        // The index files lie in a folder everyone may write: a plant at
        // the queue's name is set aside and the line goes into a queue of
        // root's; a planted companion never passes for a re-index request.
        {"IndexQueue", "/volume<N>/@eaDir/<share>/ZELK@file_index_queue", kPhotoIndexQueue, IndexShare(true),
         [](Plant) { return long{ZELKFIndexAdd("/volume1/photo/a.jpg", nullptr, 1)}; },
         [] { return RootsIndexFile(kPhotoIndexQueue, "a:a.jpg\n"); }, "", true},
        {"IndexQueueCompanion", "/volume<N>/@eaDir/<share>/ZELK@file_index_queue.tmp",
         std::string(kPhotoIndexQueue) + ".tmp", IndexShare(true),
         [](Plant) { return long{ZELKFIndexAdd("/volume1/photo", nullptr, 8)}; },
         [] { return RootsIndexFile(kPhotoIndexQueue, "R:\n"); }, "R:\n", true},
        {"IndexDatabase", "/volume<N>/@eaDir/<share>/ZELK@.fileindexdb", kPhotoIndexDb, IndexShare(true),
         [](Plant) { return long{ZELKShareFIndexSet(1, "photo")}; }, FolderWithIndexFiles, "", true},
        // In place of the share's side folder: set aside, and the folder
        // made again where it belongs.
        {"IndexFolder", "/volume<N>/@eaDir/<share>", kIndexFolder, IndexShare(false),
         [](Plant) { return long{ZELKShareFIndexSet(1, "photo")}; }, FolderWithIndexFiles, "", true},
    };
    return rows;
}

// The planted table holds the bait: written by nobody into its own file, or
// put in the link's root-only target.
void GiveBait(Planted &planted, const std::string &bait)
{
    if (planted.kind == Plant::LinkToRootFile) {
        writeFile(planted.rootFile, bait, 0600);
        planted.content = bait;
    } else if (planted.kind == Plant::OthersFile) {
        writeFile(kBaitCopy, bait, 0644);
        ASSERT_EQ(runAsOtherUser(std::string("cat ") + kBaitCopy + " > " + planted.path), 0);
        ASSERT_EQ(unlink(kBaitCopy), 0);
        planted.content = bait;
    }
}

class SharesSharedPath : public ::testing::TestWithParam<RowAndPlant> {};

TEST_P(SharesSharedPath, FollowsAndTrustsNothingPlanted)
{
    const Row &row = Rows()[std::get<0>(GetParam())];
    const Plant plant = std::get<1>(GetParam());
    const std::string bait = BaitDatabase();
    if (row.prepare)
        row.prepare();
    Planted planted{};
    if (!row.planted.empty()) {
        planted = plantAsOtherUser(row.planted, plant);
        GiveBait(planted, row.bait.empty() ? bait : row.bait);
    }
    const ChildEnd end = endsWithin([&] { return row.operation(plant); }, std::chrono::seconds(60));
    ASSERT_TRUE(end.finished) << "held up or died";
    EXPECT_EQ(end.result, 0) << "code 0x" << std::hex << end.code;
    EXPECT_EQ(row.after(), "");
    if (!row.planted.empty()) {
        EXPECT_EQ(followedOrTrusted(planted, row.sideData), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Plants, SharesSharedPath, everyRowAndPlant(Rows()),
                         rowAndPlantName(Rows()));

TEST(SharesSharedPaths, EveryListedPathOfSharesHasARow)
{
    const std::vector<std::string> tested = listedIn(Rows());
    EXPECT_EQ(untestedSharedPaths("shares", tested), std::vector<std::string>{});
    EXPECT_EQ(notListedOnce("shares", tested), std::vector<std::string>{});
}

// The bait is a database the open would use were it root's own at the live
// name: the rows above would pass for nothing otherwise.
TEST(SharesSharedPaths, TheBaitAsRootsOwnTableIsBelieved)
{
    const std::string bait = BaitDatabase();
    writeFile(ZELK_SHARE_DB_PATH, bait, 0644);
    EXPECT_EQ(OpenShares(), -2);
}

}  // namespace
