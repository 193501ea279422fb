// The database and media migration steps: the dump of the databases onto
// the first volume, the dropped media database, the move of the database
// folder onto a volume, the thumbnail queues, the photo side folders and
// the music-server package's message files.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <new>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "testing/support/compare/file_state.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/planting.h"
#include "updt_steps.h"
#include "ylib_fs.h"
#include "ylib_info.h"

namespace {

using namespace ylib_testing;

std::string Line(const ProgramCall &c)
{
    std::string s = c.program;
    for (const auto &a : c.args) s += " " + a;
    return s;
}

std::vector<std::string> Calls()
{
    std::vector<std::string> out;
    for (const ProgramCall &c : recordedCalls()) out.push_back(Line(c));
    return out;
}

const char *kRc = "/usr/zelk/etc/rc.d/S20pgsql.sh";
const char *kDump = "/usr/zelk/pgsql/bin/pg_dump";
const char *kIndex = "/usr/zelk/bin/zelkindex";

TEST(MediaSteps, DatabasesAreDumpedWithSeparateArgumentsIntoPrivateFiles)
{
    StandinProgram rc(kRc, "exit 0\n");
    StandinProgram dump(kDump, "echo \"dump of $5\"\n");
    StandinProgram index(kIndex, "exit 0\n");

    // No volume: the service is still started and stopped.
    EXPECT_EQ(UpdateBackupPgSqlDB(), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{std::string(kRc) + " start",
                                                 std::string(kRc) + " stop"}));

    Volume vol("/volume1", 16 << 20);
    // A link planted for one dump file is not followed.
    writeFile("/etc/victim", "keep\n");
    makeDir("/volume1/.@pgsql_upgrade", 0755);
    ASSERT_EQ(symlink("/etc/victim", "/volume1/.@pgsql_upgrade/download.sql"), 0);
    EXPECT_EQ(UpdateBackupPgSqlDB(), 0);
    EXPECT_EQ(readFile("/etc/victim"), "keep\n");
    for (const char *db : {"photo", "surveillance", "roundcubemail"}) {
        SCOPED_TRACE(db);
        const std::string file = std::string("/volume1/.@pgsql_upgrade/") + db + ".sql";
        EXPECT_EQ(readFile(file), std::string("dump of ") + db + "\n");
        EXPECT_EQ(modeOf(file), 0600u);
    }
    std::vector<std::string> dumps;
    for (const ProgramCall &c : dump.calls()) dumps.push_back(Line(c));
    EXPECT_EQ(dumps, (std::vector<std::string>{
                         std::string(kDump) + " -C -o -U admin photo",
                         std::string(kDump) + " -C -o -U admin surveillance",
                         std::string(kDump) + " -C -o -U admin roundcubemail"}));
    EXPECT_EQ(index.calls().size(), 1u);

    // A folder made afresh is closed to others.
    removeTree("/volume1/.@pgsql_upgrade");
    EXPECT_EQ(UpdateBackupPgSqlDB(), 0);
    EXPECT_EQ(modeOf("/volume1/.@pgsql_upgrade"), 0700u);
}

// A caller that ignores SIGCHLD would have the kernel reap each dump at its
// end, before our wait could collect it; while the dumps run, SIGCHLD is not
// ignored (the dump itself reads that from its parent), and the caller's
// setting is back afterwards.
TEST(MediaSteps, EachDumpIsCollectedByTheStepsOwnWaitWhenTheCallerIgnoresSigchld)
{
    Volume vol("/volume1", 16 << 20);
    StandinProgram dump(kDump, "grep '^SigIgn:' /proc/$PPID/status\n");
    StandinProgram index(kIndex, "exit 0\n");
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGCHLD, &ignore, &old), 0);
    EXPECT_EQ(UPDTDumpPgSqlDB(), 0);
    struct sigaction after {};
    sigaction(SIGCHLD, nullptr, &after);
    sigaction(SIGCHLD, &old, nullptr);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    EXPECT_EQ(dump.calls().size(), 4u);
    const std::string seen = readFile("/volume1/.@pgsql_upgrade/photo.sql");
    ASSERT_EQ(seen.rfind("SigIgn:", 0), 0u) << seen;
    const unsigned long long ignored = std::stoull(seen.substr(7), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGCHLD - 1)), 0u) << seen;
}

TEST(MediaSteps, MediaDatabaseIsDroppedAndFilesReindexed)
{
    StandinProgram rc(kRc, "exit 0\n");
    StandinProgram su("/usr/bin/su", "exit 0\n");
    StandinProgram index(kIndex, "exit 0\n");
    EXPECT_EQ(UpdateDropMediaDB(), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           std::string(kRc) + " start",
                           "/usr/bin/su -l admin -c /usr/zelk/pgsql/bin/dropdb mediaserver",
                           std::string(kIndex) + " -R all", std::string(kRc) + " stop"}));
}

TEST(MediaSteps, ThumbnailQueuesAndPhotoSideFolders)
{
    makeDir("/var/spool");
    makeDir("/var/services");
    EXPECT_EQ(UpdateGenerateNewThumbnails(), 0);
    EXPECT_NE(access("/var/spool/thumb_create.queue", F_OK), 0);
    EXPECT_EQ(UpdatePhotoEadirPrivilege(), -1);  // no photo share

    makeDir("/volume1/photo/trip/@eaDir/a.jpg", 0700);
    writeFile("/volume1/photo/trip/@eaDir/a.jpg/thumb", "x", 0600);
    writeFile("/volume1/photo/trip/a.jpg", "x", 0600);
    ASSERT_EQ(symlink("/volume1/photo", "/var/services/photo"), 0);
    writeFile("/var/spool/flv_create.queue", "R:/old/stale/request/longer\n");
    EXPECT_EQ(UpdateGenerateNewThumbnails(), 0);
    EXPECT_EQ(readFile("/var/spool/thumb_create.queue"), "R:/volume1/photo\n");
    EXPECT_EQ(readFile("/var/spool/flv_create.queue"), "R:/volume1/photo\n");

    EXPECT_EQ(UpdatePhotoEadirPrivilege(), 0);
    EXPECT_EQ(modeOf("/volume1/photo/trip/@eaDir"), 0777u);
    EXPECT_EQ(modeOf("/volume1/photo/trip/@eaDir/a.jpg/thumb"), 0777u);
    EXPECT_EQ(modeOf("/volume1/photo/trip/a.jpg"), 0600u) << "only the side folders open";
}

// Another user of the photo share turns its side folders, a folder inside
// one and a thumbnail into links to a root folder and file outside the
// share, again and again, while the step runs: root changes the mode of
// nothing outside the share, in any run.
TEST(MediaSteps, PhotoSideFoldersRacedByAnotherUserChangeNothingOutsideTheShare)
{
    makeDir("/var/services");
    makeDir("/root/secret", 0700);
    writeFile("/root/secret/key", "k", 0600);
    makeDir("/volume1/photo", 0777);
    ASSERT_EQ(symlink("/volume1/photo", "/var/services/photo"), 0);
    const uid_t uid = otherUid();
    const gid_t gid = otherGid();
    makeDir("/volume1/photo/trip", 0777, uid, gid);
    makeDir("/volume1/photo/trip/@eaDir", 0755, uid, gid);
    makeDir("/volume1/photo/trip/@eaDir/a.jpg", 0755, uid, gid);
    writeFile("/volume1/photo/trip/@eaDir/a.jpg/thumb", "t", 0600);
    // A second name of the root file, made where the kernel let a user
    // link another's file.
    ASSERT_EQ(link("/root/secret/key", "/volume1/photo/trip/@eaDir/linked"), 0);

    // The flips, each a rename aside, a link in its place and back.
    auto *flips = static_cast<std::atomic<long> *>(
        mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(flips, MAP_FAILED);
    new (flips) std::atomic<long>(0);
    const pid_t flipper = fork();
    if (flipper == 0) {
        if (!becomeOtherUser())
            _exit(1);
        struct Flip {
            const char *path, *aside, *target;
        } const turns[] = {
            {"/volume1/photo/trip/@eaDir", "/volume1/photo/trip/real", "/root/secret"},
            {"/volume1/photo/trip/@eaDir/a.jpg", "/volume1/photo/trip/@eaDir/b.jpg", "/root/secret"},
            {"/volume1/photo/trip/@eaDir/a.jpg/thumb", "/volume1/photo/trip/@eaDir/a.jpg/t2",
             "/root/secret/key"},
        };
        for (unsigned i = 0;; ++i) {
            const Flip &f = turns[i % 3];
            if (rename(f.path, f.aside) == 0) {
                symlink(f.target, f.path);
                sched_yield();
                unlink(f.path);
                rename(f.aside, f.path);
            }
            flips->fetch_add(1);
        }
    }
    ASSERT_GT(flipper, 0);
    int runs = 0;
    bool changed = false;
    for (; runs < 300 && !changed; ++runs) {
        UpdatePhotoEadirPrivilege();
        changed = modeOf("/root/secret") != 0700u || modeOf("/root/secret/key") != 0600u;
    }
    kill(flipper, SIGKILL);
    waitpid(flipper, nullptr, 0);
    const long flipped = flips->load();
    munmap(flips, sizeof(std::atomic<long>));
    EXPECT_FALSE(changed) << "a root path outside the share changed in run " << runs;
    EXPECT_GT(flipped, 0) << "the other user never flipped anything";
}

// A user of the photo share can't mount, but root's own bind mounts (and
// another share's folder) may stand in it: a root folder mounted inside a
// side folder, a root file mounted over a thumbnail, a root folder mounted
// as a side folder itself. The step changes none of them. A tree deeper
// than any walk goes is logged and passed over; the step still succeeds.
TEST(MediaSteps, PhotoSideFoldersHoldingBindMountsOrTooDeepATreeChangeNothingOutside)
{
    makeDir("/var/services");
    makeDir("/volume1/photo");
    ASSERT_EQ(symlink("/volume1/photo", "/var/services/photo"), 0);
    makeDir("/etc/tdir", 0700);
    writeFile("/etc/tdir/f", "x", 0600);
    writeFile("/etc/tfile", "x", 0600);
    makeDir("/etc/tside", 0700);
    makeDir("/volume1/photo/trip/@eaDir/a.jpg/mnt", 0700);
    writeFile("/volume1/photo/trip/@eaDir/a.jpg/thumb", "t", 0600);
    writeFile("/volume1/photo/trip/@eaDir/a.jpg/over", "t", 0600);
    makeDir("/volume1/photo/other/@eaDir", 0700);
    for (const auto &[from, to] : {std::pair{"/etc/tdir", "/volume1/photo/trip/@eaDir/a.jpg/mnt"},
                                   std::pair{"/etc/tfile", "/volume1/photo/trip/@eaDir/a.jpg/over"},
                                   std::pair{"/etc/tside", "/volume1/photo/other/@eaDir"}})
        ASSERT_EQ(run({"mount", "--bind", from, to}).status, 0) << to;
    // Deeper than the walk goes, with a side folder at its bottom.
    std::string deep = "/volume1/photo/deep";
    makeDir(deep);
    {
        int at = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < 2100 && at >= 0; ++i) {
            mkdirat(at, i == 2099 ? "@eaDir" : "d", 0700);
            const int next = openat(at, i == 2099 ? "@eaDir" : "d", O_RDONLY | O_DIRECTORY);
            close(at);
            at = next;
        }
        ASSERT_GE(at, 0);
        close(at);
    }
    SyslogCapture log;
    EXPECT_EQ(UpdatePhotoEadirPrivilege(), 0);
    EXPECT_TRUE(log.waitFor("deeper than"));
    EXPECT_EQ(modeOf("/volume1/photo/trip/@eaDir/a.jpg"), 0777u);
    EXPECT_EQ(modeOf("/volume1/photo/trip/@eaDir/a.jpg/thumb"), 0777u);
    EXPECT_EQ(modeOf("/etc/tdir"), 0700u);
    EXPECT_EQ(modeOf("/etc/tdir/f"), 0600u);
    EXPECT_EQ(modeOf("/etc/tfile"), 0600u);
    EXPECT_EQ(modeOf("/etc/tside"), 0700u);
}

TEST(MediaSteps, PackageMessageFilesBecomeLinks)
{
    const std::string pkg = "/var/packages/SqueezeCenter/target/MySQL/";
    const std::string sysSys = "/usr/zelk/mysql/share/mysql/english/errmsg.sys";
    const std::string sysTxt = "/usr/zelk/mysql/share/mysql/errmsg.txt";
    writeFile(sysSys, "sys");
    writeFile(sysTxt, "txt");
    // Missing files are left alone.
    EXPECT_EQ(UpdateSqueezeCenter(), 0);
    EXPECT_NE(access((pkg + "errmsg.sys").c_str(), F_OK), 0);

    writeFile(pkg + "errmsg.sys", "old copy");
    ASSERT_EQ(symlink("/elsewhere", (pkg + "errmsg.txt").c_str()), 0);
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(UpdateSqueezeCenter(), 0);
        char target[256] = "";
        ASSERT_GT(readlink((pkg + "errmsg.sys").c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(std::string(target), sysSys);
        const ssize_t n = readlink((pkg + "errmsg.txt").c_str(), target, sizeof target - 1);
        ASSERT_GT(n, 0);
        target[n] = '\0';
        EXPECT_EQ(std::string(target), "/elsewhere") << "an existing link stays";
    }
    std::vector<std::string> left;
    for (const char *name : {"errmsg.sys.updater-link", "errmsg.txt.updater-link"})
        if (access((pkg + name).c_str(), F_OK) == 0) left.push_back(name);
    EXPECT_TRUE(left.empty());
}

// ---- The database folder's move onto a volume ----

const char *kPgDir = "/var/database/pgsql";
const char *kPgLink = "/var/services/pgsql";

std::string LinkOf(const std::string &path)
{
    char target[4096];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    return n < 0 ? "" : std::string(target, static_cast<size_t>(n));
}

std::string JoinedLines(const std::vector<std::string> &lines)
{
    std::string s;
    for (const std::string &l : lines) s += l + "\n";
    return s;
}

bool SwitchedOn()
{
    return access(YLIB_INFO_CONF, F_OK) == 0 &&
           readFile(YLIB_INFO_CONF).find("runpgsql=\"yes\"") != std::string::npos;
}

// A file of the size that stores nothing: the search adds up sizes only.
void SparseFile(const std::string &path, off_t bytes)
{
    writeFile(path, "");
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, bytes), 0);
    close(fd);
}

// The system partition's folder of the database: a file system of its own,
// as on the appliance, so the move copies across file systems.
struct SystemDatabaseFolder {
    Volume partition{"/var/database", 16 << 20};
};

StandinProgram RaidBuild(bool raid)
{
    return StandinProgram("/bin/get_key_value", raid ? "echo yes\n" : "echo no\n");
}

TEST(MediaSteps, DatabaseFolderMovesOntoTheFirstInternalVolumeWithRoom)
{
    StandinProgram raid = RaidBuild(true);
    SystemDatabaseFolder system;
    Volume usb("/volumeUSB1/usbshare", 64 << 20);
    Volume vol("/volume1", 16 << 20);
    writeFile(std::string(kPgDir) + "/base/1/1259", "table data", 0600);
    writeFile(std::string(kPgDir) + "/postgresql.conf", "port = 5432\n", 0600);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "second run");
        SyslogCapture log;
        EXPECT_EQ(UpdateMovePgSQL(), 0)
            << (log.waitFor("UpdateMovePgSQL, err="), JoinedLines(log.lines()));
        EXPECT_NE(access(kPgDir, F_OK), 0) << "the system folder was moved";
        EXPECT_EQ(readFile("/volume1/@database/pgsql/base/1/1259"), "table data");
        EXPECT_EQ(readFile("/volume1/@database/pgsql/postgresql.conf"), "port = 5432\n");
        EXPECT_EQ(LinkOf(kPgLink), "/volume1/@database/pgsql");
        EXPECT_TRUE(SwitchedOn());
        struct stat st {};
        ASSERT_EQ(stat("/volume1/@database", &st), 0);
        EXPECT_EQ(st.st_uid, 1024u);
        EXPECT_EQ(st.st_gid, 100u);
    }
}

// A run stopped after the move emptied the system folder but before the
// service was pointed at the data: the next run finishes the link and the
// switch.
TEST(MediaSteps, AnInterruptedMoveIsFinished)
{
    StandinProgram raid = RaidBuild(true);
    Volume vol("/volume1", 16 << 20);
    writeFile("/volume1/@database/pgsql/base/1/1259", "table data", 0600);
    EXPECT_EQ(UpdateMovePgSQL(), 0);
    EXPECT_EQ(LinkOf(kPgLink), "/volume1/@database/pgsql");
    EXPECT_TRUE(SwitchedOn());
}

TEST(MediaSteps, DatabaseFolderStaysWithoutAVolumeThatTakesIt)
{
    struct Case {
        const char *name;
        std::vector<std::pair<std::string, std::uint64_t>> volumes;
        long long folderBytes;  // -1: exactly the first volume's free bytes
        bool blockTarget;       // a file where the moved folder goes
        const char *logLine;
    };
    const Case cases[] = {
        {"300 MB folder, 200 MB free", {{"/volume1", 200ull << 20}}, 300ll << 20, false,
         "Please make [301] MB free space"},
        {"free space equal to the folder is not chosen", {{"/volume1", 64ull << 20}}, -1, false,
         "Please make [65] MB free space"},
        {"only USB volumes", {{"/volumeUSB1/usbshare", 64ull << 20}}, 1024, false,
         "Not found volume for pgsql: ret=0"},
        {"no volume", {}, 1024, false, "Not found volume for pgsql: ret=0"},
        {"the move fails", {{"/volume1", 16ull << 20}}, 1024, true, "Failed to move pgsql to"},
    };
    StandinProgram raid = RaidBuild(true);
    SystemDatabaseFolder system;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        removeTree(kPgDir);
        removeTree("/var/services");
        std::remove(YLIB_INFO_CONF);
        std::vector<std::unique_ptr<Volume>> vols;
        for (const auto &[path, bytes] : c.volumes) vols.push_back(std::make_unique<Volume>(path, bytes));
        const long long bytes = c.folderBytes >= 0
                                    ? c.folderBytes
                                    : static_cast<long long>(ZELKFSGetFSAvailSize("/volume1"));
        SparseFile(std::string(kPgDir) + "/base/big", bytes);
        if (c.blockTarget) writeFile("/volume1/@database/pgsql", "not a folder");
        SyslogCapture log;
        EXPECT_EQ(UpdateMovePgSQL(), -1);
        EXPECT_TRUE(log.waitFor(c.logLine)) << c.logLine;
        struct stat st {};
        ASSERT_EQ(stat((std::string(kPgDir) + "/base/big").c_str(), &st), 0);
        EXPECT_EQ(st.st_size, bytes) << "the data stays where it was";
        EXPECT_FALSE(SwitchedOn());
        EXPECT_EQ(LinkOf(kPgLink), "");
    }
}

TEST(MediaSteps, BuildWithoutRaidLinksTheFirstVolume)
{
    StandinProgram raid = RaidBuild(false);
    writeFile(std::string(kPgDir) + "/postgresql.conf", "port = 5432\n", 0600);
    EXPECT_EQ(UpdateMovePgSQL(), 0);
    EXPECT_EQ(LinkOf(kPgLink), "/volume1/@database/pgsql");
    EXPECT_TRUE(SwitchedOn());
    EXPECT_EQ(readFile(std::string(kPgDir) + "/postgresql.conf"), "port = 5432\n");
}

// An earlier firmware saved the folder as "<volume>/@pgsql" and noted the
// volume's uuid in "/.pgsql_bkp"; the storage tool names the volume.
TEST(MediaSteps, SavedDatabaseFolderIsPutBack)
{
    struct Case {
        const char *name;
        std::string note;        // "/.pgsql_bkp"
        std::string toolAnswer;  // what the storage tool prints
        bool saved;              // "/volume1/@pgsql" is there
        bool restored;           // link set and note gone
        std::vector<std::string> toolArgs;
    };
    const Case cases[] = {
        {"saved folder renamed back", "1a2b-3c4d:5e\n", "/volume1\n", true, true,
         {"--get-volpath", "1a2b-3c4d:5e"}},
        {"saved folder missing: link set, note removed", "1a2b-3c4d:5e\n", "/volume1\n", false,
         true, {"--get-volpath", "1a2b-3c4d:5e"}},
        {"uuid with other text never reaches the tool", "x; touch /tmp/owned\n", "/volume1\n",
         true, false, {}},
        {"uuid longer than 64", std::string(65, 'a') + "\n", "/volume1\n", true, false, {}},
        {"answer that is no volume", "1a2b\n", "/etc\n", true, false, {"--get-volpath", "1a2b"}},
        {"no answer", "1a2b\n", "", true, false, {"--get-volpath", "1a2b"}},
    };
    StandinProgram raid = RaidBuild(true);
    Volume vol("/volume1", 16 << 20);
    size_t seen = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        emptyFolder("/volume1");
        removeTree("/var/services");
        writeFile("/.pgsql_bkp", c.note);
        if (c.saved) writeFile("/volume1/@pgsql/base/1/1259", "saved data", 0600);
        StandinProgram tool("/usr/zelk/bin/spacetool", "printf '" + c.toolAnswer + "'\n");
        EXPECT_EQ(RenamePgSQL(), c.restored ? 0 : -1);
        EXPECT_EQ(access("/tmp/owned", F_OK), -1);
        // The stand-ins' records outlive each row's program object.
        const std::vector<ProgramCall> calls = tool.calls();
        std::vector<std::vector<std::string>> args;
        for (size_t i = seen; i < calls.size(); ++i) args.push_back(calls[i].args);
        seen = calls.size();
        EXPECT_EQ(args, c.toolArgs.empty() ? std::vector<std::vector<std::string>>{}
                                           : std::vector<std::vector<std::string>>{c.toolArgs});
        EXPECT_EQ(access("/.pgsql_bkp", F_OK) == 0, !c.restored);
        EXPECT_EQ(LinkOf(kPgLink), c.restored ? "/volume1/@database/pgsql" : "");
        if (c.saved) {
            EXPECT_EQ(readFile(c.restored ? "/volume1/@database/pgsql/base/1/1259"
                                          : "/volume1/@pgsql/base/1/1259"),
                      "saved data");
        }
    }
}

}  // namespace
