// The database and media migration steps: the dump of the databases onto
// the first volume, the dropped media database, the thumbnail queues, the
// photo side folders and the music-server package's message files.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/fixture.h"
#include "updt_steps.h"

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

mode_t ModeOf(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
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
        EXPECT_EQ(ModeOf(file), 0600u);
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
    EXPECT_EQ(ModeOf("/volume1/.@pgsql_upgrade"), 0700u);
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
    EXPECT_EQ(ModeOf("/volume1/photo/trip/@eaDir"), 0777u);
    EXPECT_EQ(ModeOf("/volume1/photo/trip/@eaDir/a.jpg/thumb"), 0777u);
    EXPECT_EQ(ModeOf("/volume1/photo/trip/a.jpg"), 0600u) << "only the side folders open";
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

}  // namespace
