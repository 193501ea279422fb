// Whole configuration upgrades of an old firmware's tree through the real
// updater, event by event in id order, compared with the tree the steps
// must leave: content, owner and mode of every file.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <net/if.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "testing/support/fixtures/old_tree.h"
#include "testing/support/fixtures/share_volumes.h"
#include "testing/support/fixtures/updater_tests.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/net_link.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_services.h"
#include "testing/support/standins/sys_tree.h"
#include "testing/support/sweeps/kill_sweep.h"
#include "zelk_power.h"

namespace {

using namespace ylib_testing;

const std::string kData = YLIB_TEST_DATA_DIR;
// Folders that only the trees fill: anything else found there is a fault
// (a temporary file left behind, a file written where none belongs).
const std::vector<std::string> kOwned = {"/usr/zelk", "/etc.defaults", "/etc/sysconfig",
                                         "/var/packages", "/usr/local/etc/rc.d"};

const char *kPgsqlRc = "/usr/zelk/etc/rc.d/S20pgsql.sh";

// The database service and the media indexer: the rc script, the dump and
// drop tools and the indexer record their calls, pg_dump prints a dump
// that names its database. They stand beside the tree, not in it.
class DatabaseStandins {
public:
    explicit DatabaseStandins(const std::string &rcBody = "exit 0\n")
    {
        programs_.push_back(std::make_unique<StandinProgram>(kPgsqlRc, rcBody));
        programs_.push_back(std::make_unique<StandinProgram>("/usr/zelk/pgsql/bin/pg_dump",
                                                             "echo \"-- dump of $5\"\n"));
        programs_.push_back(std::make_unique<StandinProgram>("/usr/bin/su", "exit 0\n"));
        programs_.push_back(
            std::make_unique<StandinProgram>("/usr/zelk/pgsql/bin/dropdb", "exit 0\n"));
        programs_.push_back(std::make_unique<StandinProgram>("/usr/zelk/bin/zelkindex", "exit 0\n"));
    }
    // The rc script's actions, in order.
    std::vector<std::string> rcActions() const
    {
        std::vector<std::string> out;
        for (const ProgramCall &c : programs_[0]->calls())
            for (const auto &a : c.args) out.push_back(a);
        return out;
    }
    bool owns(const std::string &difference) const
    {
        for (const auto &p : programs_)
            if (difference.rfind(p->path() + ":", 0) == 0) return true;
        return false;
    }

private:
    std::vector<std::unique_ptr<StandinProgram>> programs_;
};

// Every difference from the expected tree but those of the stand-ins and
// of paths under the given folders.
std::string DifferencesBeside(const std::string &tree, const DatabaseStandins &db,
                              const std::vector<std::string> &folders = {})
{
    std::string rest;
    for (const auto &d : ylib_testing::oldTreeDifferences(tree, tree + ".expected", kOwned)) {
        bool skip = db.owns(d);
        for (const auto &f : folders) skip = skip || d.rfind(f, 0) == 0;
        if (!skip) rest += d + "\n";
    }
    return rest;
}

std::string Snapshot(const std::string &tree)
{
    return ylib_testing::snapshot(tree, tree + ".expected", kOwned);
}

// What the system's own readers of the upgraded files say about them: the
// account and group checkers, Samba's parser of the share file, cron's
// parser of the crontab and PHP's ini parser of the PHP settings. Empty
// when every one accepts its file.
std::string ToolRefusals()
{
    std::string out;
    const auto refused = [&out](const std::string &what, const RunResult &r) {
        if (r.status != 0) out += what + " (" + std::to_string(r.status) + "): " + r.out + r.err;
    };
    refused("pwck", run({"/usr/sbin/pwck", "-qr", "/etc/passwd", "/etc/shadow"}));
    // The first line of the group file is the system's gid index, a comment
    // to the C library's reader; the checker knows no comments, so it reads
    // the entries alone.
    std::string entries;
    std::istringstream group(readFile("/etc/group"));
    for (std::string line; std::getline(group, line);)
        if (line.empty() || line[0] != '#') entries += line + "\n";
    writeFile("/tmp/group.entries", entries);
    refused("grpck", run({"/usr/sbin/grpck", "-r", "/tmp/group.entries"}));

    const RunResult parm = run({"/usr/bin/testparm", "-s", "/usr/zelk/etc/smb.conf"});
    refused("testparm", parm);
    if (parm.err.find("Loaded services file OK.") == std::string::npos)
        out += "testparm did not load the share file: " + parm.err;
    // Every section of the file, and only those, in the dump it parsed.
    std::vector<std::string> written, parsed;
    for (const auto &[text, list] : {std::pair{readFile("/usr/zelk/etc/smb.conf"), &written},
                                     std::pair{parm.out, &parsed}}) {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line[0] == '[') list->push_back(line);
    }
    std::sort(written.begin(), written.end());
    std::sort(parsed.begin(), parsed.end());
    if (written != parsed) out += "testparm parsed other sections:\n" + parm.out;

    // (The comparison with the expected tree already said which files there
    // must be; a tree without a crontab has none to parse.)
    if (access("/etc/crontab", F_OK) != 0) {
    } else if (access(kCrontabParser.c_str(), X_OK) != 0) {
        out += "no crontab parser at " + kCrontabParser + "\n";
    } else {
        // The parser wants its group; the group file is checked already.
        writeFile("/etc/group", readFile("/etc/group") + "crontab:x:107:\n");
        refused("crontab -n", run({kCrontabParser, "-n", "/etc/crontab"}));
    }
    for (const char *ini : {"/usr/zelk/etc/php/extension.ini", "/usr/zelk/etc/php/user-setting.ini"})
        refused(std::string("php ") + ini,
                run({"php", "-n", "-r",
                     std::string("exit(parse_ini_file('") + ini +
                         "', false, INI_SCANNER_RAW) === false ? 1 : 0);"}));
    return out;
}

// The service-start event fails: the mail test key is not there and no rc
// script is installed (both ordinary outcomes that the steps report as
// failures); the rows after them still run, as the expected trees show.
const std::vector<int> kStatuses = {0, 0, 0, 255};

// A board with automatic power-on, whose old schedule keys become the
// power schedule, and with the interface and host name that the backup
// task sets' host-MAC id is made of (without them no task set is written).
void PowerOnBoard()
{
    ylib_testing::addBiosDevice();
    ylib_testing::setBiosFeature(ZELK_BIOS_FEATURE_AUTO_POWERON, 1);
    if (if_nametoindex("eth0") == 0) {
        addVeth({.name = "eth0"});
        const RunResult r = run({"/sbin/ip", "link", "set", "eth0", "address", "02:1a:2b:3c:4d:5e"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    ASSERT_EQ(sethostname("OLDBOX", 6), 0);
}

void UpgradeTwice(const std::string &name, unsigned build)
{
    const ylib_testing::ShareVolumes volume;
    const DatabaseStandins db;
    const std::string tree = kData + "/" + name;
    ylib_testing::loadOldTree(tree, build);
    PowerOnBoard();
    EXPECT_EQ(ylib_testing::upgradeThroughStartEvents(kUpdaterProgram), kStatuses);
    EXPECT_EQ(DifferencesBeside(tree, db), "");
    const std::string once = Snapshot(tree);
    EXPECT_EQ(ylib_testing::upgradeThroughStartEvents(kUpdaterProgram), kStatuses);
    EXPECT_EQ(Snapshot(tree), once) << "the second run changed the tree";
    EXPECT_EQ(ToolRefusals(), "");
}

// Every row of table A from the code page on, and every check of table B.
TEST(OldTree, Build500TreeIsUpgradedAndASecondRunChangesNothing)
{
    UpgradeTwice("tree500", 500);
}

// The service-start event, the one that rebuilds the account tables, of
// the build-2000 tree under valgrind's memcheck with the suppressions the
// project ships (the database library's own page writes): no error, and the
// event ends as it does without valgrind. The other events write no table.
TEST(OldTree, ServiceStartEventUnderMemcheckHasNoErrors)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "valgrind does not run a sanitized updater";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "valgrind does not run a sanitized updater";
#endif
#endif
    if (run({"/bin/sh", "-c", "command -v valgrind"}).status != 0)
        GTEST_SKIP() << "valgrind is not installed";
    // Without close_range the C library's posix_spawn closes descriptors
    // from /proc/self/fd and reads the list again after every pass that
    // closed one; valgrind's own descriptors are listed but refuse to
    // close, so under valgrind that child never gets to its program.
    if (syscall(SYS_close_range, ~0U, ~0U, 0) != 0 && errno == ENOSYS)
        GTEST_SKIP() << "without close_range the C library's posix_spawn never ends under valgrind";
    const ylib_testing::ShareVolumes volume;
    const DatabaseStandins db;
    ylib_testing::loadOldTree(kData + "/tree2000", 2000);
    PowerOnBoard();
    // No leak scan: in summary mode (the default) a leak is no error, so
    // the scan asserts nothing here, and it cost two of this case's minutes.
    // It reads every word of every mapping, the stand-in library's 64 MB
    // window on its trace file included, of which only the first megabytes
    // exist: each word past the file's end is a fault, millions of them.
    const RunResult r = run({"valgrind", "--tool=memcheck", "--leak-check=no", "--error-exitcode=97",
                             "--suppressions=" YLIB_SOURCE_DIR "/tools/valgrind.supp",
                             kUpdaterProgram, "-c", "before_service_start", "-p",
                             ylib_testing::kVersionFile});
    EXPECT_EQ(r.status, kStatuses.back()) << r.err;
    // One summary for the program and one for each child forked from it.
    EXPECT_NE(r.err.find("ERROR SUMMARY: 0 errors"), std::string::npos) << r.err;
    EXPECT_FALSE(std::regex_search(r.err, std::regex("ERROR SUMMARY: [1-9]"))) << r.err;
}

// Only the rows for builds from 2000 on: the file-browser privilege, the
// Samba entries, the low uids, the rc scripts, the recycle bins and the
// mail server's files, and the checks.
TEST(OldTree, Build2000TreeIsUpgradedAndASecondRunChangesNothing)
{
    UpgradeTwice("tree2000", 2000);
}

// Build 1600: of the web server's steps only the /etc.defaults folder, the
// mbstring and curl extensions, the firewall profile's name and those of
// the later builds run, beside the rows the build-2000 tree runs.
TEST(OldTree, Build1600TreeIsUpgradedAndASecondRunChangesNothing)
{
    UpgradeTwice("tree1600", 1600);
}

// The user batch inside the uid renewal ends by reloading the RADIUS
// daemon; its stand-in kills the updater there, the first time. The
// upgrade started again leaves the tree one whole run leaves.
TEST(OldTree, UpgradeKilledInsideTheUidRenewalEndsTheSameWhenRunAgain)
{
    const ylib_testing::ShareVolumes volume;
    const DatabaseStandins db;
    const std::string tree = kData + "/tree500";
    ylib_testing::loadOldTree(tree, 500);
    PowerOnBoard();
    const std::string script = "/var/packages/VPNTrellis/target/scripts/radiusd.sh";
    {
        StandinProgram radius(script, "if [ ! -e /tmp/radius.killed ]; then\n"
                                      "  : > /tmp/radius.killed\n"
                                      "  kill -KILL $PPID\n"
                                      "fi\n"
                                      "exit 0\n");
        EXPECT_EQ(ylib_testing::upgradeThroughStartEvents(kUpdaterProgram), (std::vector<int>{0, 0, 0, 128 + SIGKILL}));
        ASSERT_EQ(access("/tmp/radius.killed", F_OK), 0);
        EXPECT_EQ(ylib_testing::upgradeThroughStartEvents(kUpdaterProgram), kStatuses);
    }
    removeTree("/var/packages/VPNTrellis");
    EXPECT_EQ(DifferencesBeside(tree, db), "");
}

// The database service's rc script kills the updater when the dump step
// stops the service, the first time: the dumps are written, the service
// still runs. The upgrade started again leaves the tree one whole run
// leaves, and the service stopped.
TEST(OldTree, UpgradeKilledByTheDatabaseScriptInTheDumpEndsTheSameWhenRunAgain)
{
    const ylib_testing::ShareVolumes volume;
    // Its calls in the first run: start and stop for the dropped media
    // database, then start and stop for the dump.
    const DatabaseStandins db("n=$(cat /tmp/pgsql.calls 2>/dev/null || echo 0)\n"
                              "n=$((n + 1)); echo $n > /tmp/pgsql.calls\n"
                              "if [ \"$1\" = stop ] && [ $n -eq 4 ]; then kill -KILL $PPID; fi\n"
                              "exit 0\n");
    const std::string tree = kData + "/tree500";
    ylib_testing::loadOldTree(tree, 500);
    PowerOnBoard();
    EXPECT_EQ(ylib_testing::upgradeThroughStartEvents(kUpdaterProgram), (std::vector<int>{0, 0, 0, 128 + SIGKILL}));
    EXPECT_EQ(db.rcActions(), (std::vector<std::string>{"start", "stop", "start", "stop"}));
    EXPECT_EQ(readFile("/volume1/.@pgsql_upgrade/photo.sql"), "-- dump of photo\n");
    EXPECT_EQ(ylib_testing::upgradeThroughStartEvents(kUpdaterProgram), kStatuses);
    EXPECT_EQ(DifferencesBeside(tree, db), "");
    const std::vector<std::string> actions = db.rcActions();
    ASSERT_EQ(actions.size(), 8u);
    EXPECT_EQ(actions.back(), "stop") << "the database service was left running";
}

// The network-script files with their content, for comparing two runs.
std::string NetworkScripts()
{
    return run({"/bin/sh", "-c",
                "cd /etc/sysconfig/network-scripts && for f in *; do stat -c '%a %u %g %n' \"$f\";"
                " cat \"$f\"; done"})
        .out;
}

// The network scripts, which the bond change rewrites, and the backup task
// sets: their host-MAC id comes from the first interface, here the bond of
// the /sys fixture, which has no hardware address to read, so they are not
// rewritten on this board (the whole-tree tests check them).
const std::vector<std::string> kNetworkScripts = {"/etc/sysconfig/network-scripts/",
                                                  "/etc/zelknetbkp.conf:",
                                                  "/etc/zelknetbkps3.conf:"};

// bond0 runs adaptive load balancing; the network restart behind the
// bond's change to active backup kills the updater, the first time. The
// upgrade started again ends with the files one whole run leaves.
TEST(OldTree, UpgradeKilledInsideTheBondChangeEndsTheSameWhenRunAgain)
{
    const DatabaseStandins db;
    SysTree sys;
    sys.addBond("bond0", "eth0 eth1", "balance-alb 6");
    // The volume first: the tree has files on it.
    const ylib_testing::ShareVolumes volume(sys);
    const std::string tree = kData + "/tree500";
    ylib_testing::loadOldTree(tree, 500);
    PowerOnBoard();
    const std::string eth1 = "DEVICE=eth1\nBOOTPROTO=dhcp\nONBOOT=yes\n";
    writeFile("/etc/sysconfig/network-scripts/ifcfg-eth1", eth1);
    StandinProgram network("/etc/rc.network", "if [ ! -e /tmp/network.killed ]; then\n"
                                              "  : > /tmp/network.killed\n"
                                              "  kill -KILL $PPID\n"
                                              "fi\n"
                                              "exit 0\n");
    EXPECT_EQ(ylib_testing::upgradeThroughStartEvents(kUpdaterProgram), (std::vector<int>{0, 0, 0, 128 + SIGKILL}));
    ASSERT_EQ(access("/tmp/network.killed", F_OK), 0);
    EXPECT_EQ(ylib_testing::upgradeThroughStartEvents(kUpdaterProgram), kStatuses);
    EXPECT_EQ(DifferencesBeside(tree, db, kNetworkScripts), "");
    const std::string killed = NetworkScripts();
    EXPECT_NE(killed.find("mode=active-backup"), std::string::npos) << killed;

    // One whole run from the old files, for comparison.
    emptyFolder("/etc/sysconfig/network-scripts");
    ylib_testing::loadOldTree(tree, 500);
    PowerOnBoard();
    writeFile("/etc/sysconfig/network-scripts/ifcfg-eth1", eth1);
    EXPECT_EQ(ylib_testing::upgradeThroughStartEvents(kUpdaterProgram), kStatuses);
    EXPECT_EQ(NetworkScripts(), killed);
    EXPECT_EQ(DifferencesBeside(tree, db, kNetworkScripts), "");
}

// An old board without the user list (older than the step that makes it)
// and with a user of the old fixed uid 1022 who has a Samba line: the
// list and the privileges are built, the user gets a new uid, and the
// Samba line follows it (it is not dropped as a low uid).
TEST(OldTree, BoardWithoutTheUserListUpgradesWhole)
{
    const ylib_testing::ShareVolumes volume;
    const DatabaseStandins db;
    const std::string tree = kData + "/tree500";
    ylib_testing::loadOldTree(tree, 500);
    PowerOnBoard();
    ASSERT_EQ(unlink("/etc/zelkuser.conf"), 0);
    const SyslogCapture log;
    EXPECT_EQ(ylib_testing::upgradeThroughStartEvents(kUpdaterProgram), kStatuses);
    // The steps before the list's own try no database that needs it: no
    // failed build is logged up to the list's step (whose line comes after
    // every earlier one).
    ASSERT_TRUE(log.waitFor("UpdateUserConfInit, err: 0"));
    for (const std::string &line : log.lines())
        for (const char *failed : {"Build() failed", "Rebuild failed"})
            EXPECT_EQ(line.find(failed), std::string::npos) << line;
    // The tree the board with a list ends with, but for the list's index
    // line and the uid drawn without it (checked below).
    EXPECT_EQ(DifferencesBeside(tree, db, {"/etc/zelkuser.conf:", "/etc/passwd:", "/usr/zelk/etc/private/smbpasswd:"}), "");
    EXPECT_NE(readFile("/etc/zelkuser.conf").find("carol:11:carol@example.com\n"),
              std::string::npos)
        << readFile("/etc/zelkuser.conf");
    // bob's new uid, the same in the password and the Samba file.
    const std::string passwd = readFile("/etc/passwd");
    const size_t at = passwd.find("\nbob:x:");
    ASSERT_NE(at, std::string::npos) << passwd;
    const std::string uid = passwd.substr(at + 7, passwd.find(':', at + 7) - at - 7);
    EXPECT_NE(uid, "1022");
    const std::string smb = readFile("/usr/zelk/etc/private/smbpasswd");
    EXPECT_NE(smb.find("\nbob:" + uid + ":"), std::string::npos) << smb;
    EXPECT_NE(readFile("/etc/zelkuser.conf").find("\nbob:"), std::string::npos);
    // The renewed user keeps the privileges the other users get.
    EXPECT_NE(readFile("/etc/zelkappprivilege.conf")
                  .find("BOB:ZELK.FTP:ZELK.QVB.App.FileDeck3.Instance:ZELK.QVB.DownloadDeck"),
              std::string::npos);
}

// What a whole upgrade may touch: these folders, whole.
const std::vector<std::string> kSwept = {"/etc",           "/etc.defaults", "/usr/zelk",
                                         "/usr/local/etc", "/var/packages", "/volume1",
                                         "/tmp"};

// What a later run may write differently: the Samba password file's
// change stamps ("LCT-" and eight hex digits) and the time the automatic
// update's schedule draws. The user and group databases in /tmp are
// caches of the account files, rebuilt from them.
ylib_testing::State Comparable(ylib_testing::State s)
{
    static const std::regex stamp("LCT-[0-9A-F]{8}");
    static const std::regex drawn("[0-9]+\t[0-9]+\t\\*\t\\*\t[0-9,]+(\troot\t[^\n]*autoupdate)");
    for (auto it = s.begin(); it != s.end();) {
        // Empty space-lock files mark only which locked reads ran, not what
        // the tree holds: the files they guard are compared.
        if (it->first.rfind("/tmp/.db.", 0) == 0 ||
            (it->first.rfind("/tmp/space/lock/", 0) == 0 && it->second.kind == 'f' &&
             it->second.body.empty())) {
            it = s.erase(it);
            continue;
        }
        if (it->first == "/usr/zelk/etc/private/smbpasswd")
            it->second.body = std::regex_replace(it->second.body, stamp, "LCT-*");
        if (it->first == "/etc/crontab")
            it->second.body = std::regex_replace(it->second.body, drawn, "*$1");
        ++it;
    }
    return s;
}

const char *const kEvents[] = {"before_network_start", "before_space_assemble",
                               "before_qlamd_start", "before_service_start"};

int RunEvent(size_t event)
{
    return run({kUpdaterProgram, "-c", kEvents[event], "-p", ylib_testing::kVersionFile}).status;
}

// The updater killed at the points of one kind in one event of the
// upgrade of the build-500 tree, the earlier events run unbroken before:
// each kill, then the event run again, must leave the folders as one
// unbroken run of the event leaves them. The program starts are those of
// the updater itself; folder creations are not swept here. An upgrade
// takes about a second, so the large event keeps an even spread of its
// points (the first and the last included), the suite's time in mind.
// Swept with the helper programs alone killed, the call is "helpers": the
// file replacements and owner changes that the programs the updater starts
// make, and the starts of those programs, each program killed alone there
// while the updater goes on, as a program that crashed. (The steps make
// their file replacements themselves: a helper's is a fault the sweep
// shows at once.)
struct EventSweep {
    size_t event;
    const char *call;
    unsigned spread;  // 0: every point
};

bool HelpersAlone(const EventSweep &p) { return std::string(p.call) == "helpers"; }

std::string SweepName(const testing::TestParamInfo<EventSweep> &info)
{
    return std::string(kEvents[info.param.event]) + "_" + info.param.call;
}

void PrintTo(const EventSweep &p, std::ostream *out) { *out << kEvents[p.event] << " " << p.call; }

class OldTreeKillSweep : public testing::TestWithParam<EventSweep> {};

TEST_P(OldTreeKillSweep, KilledAnywhereTheEventEndsAsAnUnbrokenRunWhenRunAgain)
{
    const EventSweep &p = GetParam();
    const ylib_testing::ShareVolumes volume;
    const DatabaseStandins db;
    ylib_testing::loadOldTree(kData + "/tree500", 500);
    PowerOnBoard();
    for (size_t e = 0; e < p.event; ++e) ASSERT_EQ(RunEvent(e), kStatuses[e]) << kEvents[e];

    char updater[PATH_MAX];
    ASSERT_NE(realpath(kUpdaterProgram.c_str(), updater), nullptr);
    ylib_testing::Sweep sweep;
    if (HelpersAlone(p)) {
        sweep.kill = ylib_testing::Kill::helperAlone;
        sweep.program = kUpdaterProgram;
        sweep.kinds = {{.call = "rename"}, {.call = "chown"}, {.call = "start", .device = updater}};
    } else {
        ylib_testing::PointKind kind{.call = p.call};
        if (kind.call == "start") kind.device = updater;
        sweep.kinds = {kind};
    }
    sweep.folders = kSwept;
    // The event's own status (the service-start event's 255) counts as done.
    sweep.operation = [event = p.event] { return RunEvent(event) == kStatuses[event] ? 0 : 1; };
    sweep.comparable = Comparable;
    sweep.maxPoints = p.spread;
    const ylib_testing::Result r = ylib_testing::runSweep(sweep);
    EXPECT_EQ(r.differences, "");
    std::printf("%s %s: %u of %u points\n", kEvents[p.event], p.call, r.points, r.counted);
}

// The events before the service start replace a few files and start no
// program; the service start does most of the upgrade.
INSTANTIATE_TEST_SUITE_P(Events, OldTreeKillSweep,
                         testing::Values(EventSweep{0, "rename", 0}, EventSweep{0, "chown", 0},
                                         EventSweep{1, "rename", 0}, EventSweep{1, "chown", 0},
                                         EventSweep{2, "rename", 0}, EventSweep{2, "chown", 0},
                                         EventSweep{3, "start", 8}),
                         SweepName);

// The service start's file replacements and owner changes, an even spread
// of them.
INSTANTIATE_TEST_SUITE_P(ServiceStartFiles, OldTreeKillSweep,
                         testing::Values(EventSweep{3, "rename", 24}, EventSweep{3, "chown", 12}),
                         SweepName);

// The helper programs of the upgrade killed alone. Only the service start
// runs any; its program starts keep the spread of the whole-tree sweep.
INSTANTIATE_TEST_SUITE_P(HelpersAlone, OldTreeKillSweep,
                         testing::Values(EventSweep{3, "helpers", 8}), SweepName);

// Two users on one uid (eve added on carol's): the service start killed at
// its first accounts dump, where the files it replaces are half new, and
// run again must write them in the order an unbroken run does, which is
// their order in the old files (the uid's name is its first line).
TEST(OldTreeUpgradeKilled, AtTheAccountsDumpKeepsTheOrderOfUsersOfOneUid)
{
    const ylib_testing::ShareVolumes volume;
    const DatabaseStandins db;
    ylib_testing::loadOldTree(kData + "/tree500", 500);
    PowerOnBoard();
    const auto append = [](const std::string &file, const std::string &line) {
        writeFile(file, readFile(file) + line);
    };
    append("/etc/passwd", "eve:x:1026:100:Eve:/share/homes/eve:/bin/sh\n");
    append("/etc/shadow", "eve:$1$abcdefgh$l/LAqC8oJERu7Cmx6trtY/:15000:0:99999:7:::\n");
    append("/etc/zelkuser.conf", "eve:0:\n");
    append("/usr/zelk/etc/private/smbpasswd",
           "eve:1026:XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX:XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX:[U          "
           "]:LCT-5F5E1000:\n");
    for (size_t e = 0; e < 3; ++e) ASSERT_EQ(RunEvent(e), kStatuses[e]) << kEvents[e];
    const ylib_testing::State start = ylib_testing::state(kSwept);

    const char *const files[] = {"/etc/passwd", "/etc/shadow", "/etc/zelkuser.conf"};
    const auto read = [&files] {
        std::string all;
        for (const char *f : files) all += std::string(f) + ":\n" + readFile(f);
        return all;
    };
    ASSERT_EQ(RunEvent(3), kStatuses[3]);
    const std::string unbroken = read();
    for (const char *f : files) {
        const std::string body = readFile(f);
        EXPECT_LT(body.find("\ncarol:"), body.find("\neve:")) << f;
    }
    for (const char *temp : {"/etc/passwd.tmp", "/etc/zelkuser.conf.tmp"}) {
        ylib_testing::restore(start, kSwept);
        ylib_testing::addFault({.call = "rename", .device = temp, .nth = 1, .error = -SIGKILL});
        EXPECT_NE(RunEvent(3), kStatuses[3]) << temp;
        ylib_testing::clearFaults();
        ASSERT_EQ(RunEvent(3), kStatuses[3]) << temp;
        EXPECT_EQ(read(), unbroken) << "killed at the rename of " << temp;
    }
}

}  // namespace
