// The configuration upgrade of a large old tree: the build-500 tree of the
// migration-step tests grown to 2000 users, 2000 shares, 5000 keys of
// "/etc/zelkinfo.conf", 1000 network backup task sets and 100 000 old
// deny records, upgraded by "updater -c" for the four start-up events,
// beside a baseline in this process that makes the same file changes the
// plain way: each file the upgrade changed or made is read (when it was
// there), written whole through a temporary file, synced and renamed over;
// a removed file is unlinked, a link made again; and every program the
// upgrade started itself (the shells of its commands among them: each
// starts its own programs again) is started with the same arguments, in
// the same order. strace records them in a run of the four events that
// is not timed, and what that run changed is what the baseline makes. Owners
// and modes are not replayed. Both are timed without the reload of the tree
// before each run, and their runs alternate. Prints the median of the
// runs of each and the ratio (aim: within 3 times); with "x2" the tree is
// twice as large, and bench/conf_upgrade_bench.sh runs both sizes and
// prints the growth (aim: twice the tree within 2.2 times the time).
//
// It writes under /etc and /volume1, so it runs only inside a throw-away
// root, started by bench/conf_upgrade_bench.sh:
//   build/testing/sandbox_run build/bench/conf_upgrade_bench TREE UPDATER [RUNS [DIVISOR|xFACTOR]]
// (DIVISOR divides every size, for a quick look).
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bench/bench_timing.h"
#include "testing/support/fixtures/old_tree.h"
#include "testing/support/fixtures/share_volumes.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/net_link.h"
#include "testing/support/standins/standin_services.h"
#include "zelk_power.h"

namespace {

using namespace ylib_testing;

// The sizes, divided by the optional fourth argument for a quick look.
int kUsers = 2000;
int kShares = 2000;
int kKeys = 5000;
int kTaskSets = 1000;
int kDenyRecords = 100000;

const char *const kEvents[] = {"before_network_start", "before_space_assemble",
                               "before_qlamd_start", "before_service_start"};
double gEventMs[4];

const std::string kWork = "/tmp/conf_upgrade_bench";
const std::string kLarge = kWork + "/tree";

bool InThrowAwayRoot()
{
    struct stat st {};
    return stat("/run/standin", &st) == 0;
}

void Append(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::app | std::ios::binary) << text;
}

bool Exists(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

bool Shell(const std::string &line)
{
    return run({"/bin/sh", "-c", line}).status == 0;
}

// The test tree copied and grown; the files it adds to are those the rows
// walk record by record.
void MakeLargeTree(const std::string &small)
{
    if (!Shell("rm -rf " + kLarge + " && mkdir -p " + kWork + " && cp -a " + small + " " + kLarge))
        throw FixtureError("cannot copy " + small);
    const std::string root = kLarge + "/root";
    std::string passwd, shadow, smbpasswd, zelkuser, smb, keys, sets, deny;
    for (int i = 0; i < kUsers; ++i) {
        const std::string name = "user" + std::to_string(i);
        const std::string uid = std::to_string(1100 + i);
        passwd += name + ":x:" + uid + ":100:" + name + ":/share/homes/" + name + ":/bin/sh\n";
        shadow += name + ":$1$abcdefgh$l/LAqC8oJERu7Cmx6trtY/:15000:0:99999:7:::\n";
        smbpasswd += name + ":" + uid +
                     ":XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX:XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX:"
                     "[U          ]:LCT-5F5E1000:\n";
        zelkuser += name + ":0:\n";
    }
    // Each share says whether guests may enter and write, as the old
    // firmware wrote them: without, the reader of a share logs a line per
    // share and the upgrade timed would be another.
    for (int i = 0; i < kShares; ++i)
        smb += "[share" + std::to_string(i) + "]\n\tpath=/volume1/share" + std::to_string(i) +
               "\n\twrite list=user" + std::to_string(i % kUsers) + "\n\tftp write only=" +
               (i % 2 ? "yes" : "no") + "\n\tguest ok=" + (i % 3 ? "no" : "yes") +
               "\n\twriteable=" + (i % 3 ? "no" : "yes") + "\n";
    for (int i = 0; i < kKeys; ++i)
        keys += "bench_key_" + std::to_string(i) + "=\"value " + std::to_string(i) + "\"\n";
    for (int i = 0; i < kTaskSets; ++i)
        sets += "[set" + std::to_string(i) + "]\n\tbkp_server=\"*nas" + std::to_string(i % 7) +
                "\"\n\tbkp_ip=\"10.0.1." + std::to_string(i % 250) +
                "\"\n\tbkp_auth_user=\"backup\"\n\tserver_pass2=\"8wmtKFLyvw==\"\n"
                "\tbkp_shares=\"music,photo\"\n";
    for (int i = 0; i < kDenyRecords; ++i) {
        const unsigned t = 0x4b3d3b00u + static_cast<unsigned>(i);
        const unsigned char rec[8] = {static_cast<unsigned char>(t >> 24),
                                      static_cast<unsigned char>(t >> 16),
                                      static_cast<unsigned char>(t >> 8),
                                      static_cast<unsigned char>(t),
                                      10,
                                      static_cast<unsigned char>(i >> 16),
                                      static_cast<unsigned char>(i >> 8),
                                      static_cast<unsigned char>(i)};
        deny.append(reinterpret_cast<const char *>(rec), sizeof rec);
    }
    // What the steps read that the test tree leaves out, so that the run
    // timed is one that succeeds: the old zone's file and the zone list, the
    // clock settings, a package's start script, the mail test key and the
    // PHP key; and the guest keys of the tree's own shares.
    const std::string zone = kLarge + "/root/usr/share/zoneinfo/Timezone/";
    writeFile(zone + "Ekaterinberg", readFile("/usr/share/zoneinfo/Asia/Yekaterinburg"));
    writeFile(zone + "tzlist", "Ekaterinberg=YEKT-5\n");
    writeFile(root + "/etc/sysconfig/clock", "ZONE=Timezone/Ekaterinberg\nUTC=false\nARC=false\n");
    // An installed package's start script, which the upgrade removes.
    writeFile(root + "/usr/local/etc/rc.d/SqueezeCenter.sh", "#!/bin/sh\n", 0755);
    Append(root + "/etc/zelkinfo.conf", "eventtest=\"1\"\nphpregisterglobal=\"no\"\n");
    std::string ownSmb;
    std::istringstream own(readFile(root + "/usr/zelk/etc/smb.conf"));
    for (std::string line; std::getline(own, line);) {
        ownSmb += line + "\n";
        if (line.size() > 2 && line[0] == '[' && line != "[global]")
            ownSmb += "\tguest ok=no\n\twriteable=no\n";
    }
    writeFile(root + "/usr/zelk/etc/smb.conf", ownSmb);
    Append(root + "/etc/passwd", passwd);
    Append(root + "/etc/shadow", shadow);
    Append(root + "/usr/zelk/etc/private/smbpasswd", smbpasswd);
    Append(root + "/etc/zelkuser.conf", zelkuser);
    Append(root + "/usr/zelk/etc/smb.conf", smb);
    Append(root + "/etc/zelkinfo.conf", keys);
    Append(root + "/etc/zelknetbkp.conf", sets);
    Append(root + "/etc/zelkIPs.deny", deny);
}

// Every path a run can touch: the large tree's and the expected tree's
// (what the upgrade makes).
std::set<std::string> Paths(const std::string &expected)
{
    std::set<std::string> paths;
    for (const std::string &tree : {kLarge, expected}) {
        const RunResult r = run({"/usr/bin/find", tree + "/root", "!", "-type", "d"});
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);)
            paths.insert(line.substr(tree.size() + 5));
        std::ifstream links(tree + "/links");
        for (std::string target, path; links >> target >> path;) paths.insert(path);
    }
    return paths;
}

// The tree as the old firmware left it, and nothing the last run made.
void Reload(const std::set<std::string> &paths)
{
    for (const std::string &path : paths) unlink(path.c_str());
    removeTree("/volume1/.@pgsql_upgrade");
    ylib_testing::loadOldTree(kLarge, 500);
    for (int i = 0; i < kShares; ++i) makeDir("/volume1/share" + std::to_string(i));
}

// One change the upgrade made to a path, as the baseline makes it again.
struct Change {
    std::string path;
    enum Kind { Write, Remove, Link } kind = Write;
    bool hadOld = false;
    std::string content;  // what to write, or the link's target
};

// What the upgrade changed, from the tree it left: every path whose content,
// presence or link differs from the old tree's.
std::vector<Change> ChangesMade(const std::set<std::string> &paths)
{
    std::vector<Change> changes;
    for (const std::string &path : paths) {
        const std::string old = kLarge + "/root" + path;
        const bool hadOld = Exists(old);
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) {
            if (hadOld) changes.push_back({path, Change::Remove, true, {}});
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = readlink(path.c_str(), target, sizeof target);
            changes.push_back({path, Change::Link, hadOld,
                               std::string(target, static_cast<size_t>(n > 0 ? n : 0))});
            continue;
        }
        std::string now = readFile(path);
        if (hadOld && readFile(old) == now) continue;
        changes.push_back({path, Change::Write, hadOld, std::move(now)});
    }
    return changes;
}

bool ReadWhole(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    static char buf[1 << 16];
    ssize_t got = 0;
    while ((got = read(fd, buf, sizeof buf)) > 0) {
    }
    close(fd);
    return got == 0;
}

bool WriteSyncRename(const std::string &path, const std::string &content)
{
    const std::string tmp = path + ".bench-tmp";
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    return ok && rename(tmp.c_str(), path.c_str()) == 0;
}

// A quoted text of an strace line at pos (moved past it), its escapes
// undone: \n \t \r \v \f \" \\, \x.. and octal.
std::string Unquote(const std::string &line, std::size_t &pos)
{
    std::string out;
    if (pos >= line.size() || line[pos] != '"') throw FixtureError("no text at: " + line);
    for (++pos; pos < line.size() && line[pos] != '"'; ++pos) {
        if (line[pos] != '\\' || pos + 1 >= line.size()) {
            out += line[pos];
            continue;
        }
        const char c = line[++pos];
        switch (c) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'v': out += '\v'; break;
        case 'f': out += '\f'; break;
        case 'x':
            out += static_cast<char>(std::stoi(line.substr(pos + 1, 2), nullptr, 16));
            pos += 2;
            break;
        default:
            if (c >= '0' && c <= '7') {
                std::size_t n = 1;
                auto octal = [&](std::size_t at) { return line[at] >= '0' && line[at] <= '7'; };
                while (n < 3 && pos + n < line.size() && octal(pos + n)) ++n;
                out += static_cast<char>(std::stoi(line.substr(pos, n), nullptr, 8));
                pos += n - 1;
            } else {
                out += c;
            }
        }
    }
    ++pos;
    return out;
}

// The program of an execve line of strace and its arguments: the path,
// then argv[1] on.
std::vector<std::string> ExecArgs(const std::string &line)
{
    std::size_t pos = line.find("execve(") + 7;
    std::vector<std::string> argv{Unquote(line, pos)};
    if (line.compare(pos, 3, ", [") != 0) throw FixtureError("no argument list: " + line);
    pos += 3;
    for (bool first = true; pos < line.size() && line[pos] == '"'; first = false) {
        std::string arg = Unquote(line, pos);
        if (!first) argv.push_back(std::move(arg));
        if (line.compare(pos, 2, ", ") == 0) pos += 2;
    }
    if (pos >= line.size() || line[pos] != ']')
        throw FixtureError("an argument list cut short: " + line);
    return argv;
}

// The programs "updater -c EVENT" started itself, in order, from strace's
// record of the run (the child processes it made and what each ran).
std::vector<std::vector<std::string>> ChildPrograms(const std::string &record)
{
    std::istringstream lines(record);
    std::string line;
    long root = -1;
    std::set<long> children;
    std::vector<long> order;  // the children, as the forks returned
    std::map<long, std::vector<std::string>> ran;
    while (std::getline(lines, line)) {
        char *end = nullptr;
        const long pid = std::strtol(line.c_str(), &end, 10);
        const std::string rest = end != nullptr ? std::string(end) : std::string();
        if (root < 0) root = pid;
        if (pid == root) {
            // fork, vfork, clone, clone3, whole or resumed: the child's pid.
            const std::size_t eq = rest.rfind(" = ");
            const bool forks = rest.find("fork") != std::string::npos ||
                               rest.find("clone") != std::string::npos;
            if (forks && eq != std::string::npos) {
                const long child = std::atol(rest.c_str() + eq + 3);
                if (child > 0 && children.insert(child).second) order.push_back(child);
            }
            continue;
        }
        // A child's run can come before its parent's fork returns.
        if (rest.find("execve(") != std::string::npos && ran.count(pid) == 0)
            ran[pid] = ExecArgs(rest);
    }
    std::vector<std::vector<std::string>> programs;
    for (long child : order)
        if (ran.count(child) != 0) programs.push_back(ran[child]);
    return programs;
}

// The log lines of a run that did not end well, each once with its count:
// what the tree lacks shows among them.
void ShowLog(const SyslogCapture &log)
{
    std::map<std::string, int> seen;
    for (const std::string &line : log.lines()) ++seen[line];
    for (const auto &[line, n] : seen) std::fprintf(stderr, "%6d  %s\n", n, line.c_str());
}

// Whether a step's log line says it failed.
bool StepFailed(const std::string &line)
{
    if (line.find("updater_lib:") == std::string::npos) return false;
    std::string lower = line;
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("fail") != std::string::npos || lower.find("err: -1") != std::string::npos ||
           lower.find("err=-1") != std::string::npos || lower.find("err = -1") != std::string::npos;
}

// The two PHP steps report -1 on every configuration of build 1593 or
// older, after their change: the one that adds "/etc.defaults" to
// open_basedir always does, and the one that takes out again the
// preference folder an earlier step put in does once it has taken it out.
// The service-start event of this tree ends with -1 for them alone.
const char *const kFailingByDesign[] = {"UpdateAddEtcDefToOpenBaseDir, err=-1",
                                        "UpdateUsrZelkEtcPreference, err: -1"};

// One event of the upgrade; a run that fails (another step than those two
// failing, or any at all in the other events) is no figure: its log is
// shown and the benchmark ends.
bool Upgrade(const std::vector<std::string> &argv, const char *event, const SyslogCapture &log)
{
    const std::size_t before = log.lines().size();
    const RunResult r = run(argv);
    // The log comes in on its own thread: the lines looked for are waited for.
    if (r.status == 255)
        for (const char *known : kFailingByDesign) log.waitFor(known, std::chrono::seconds(10));
    std::vector<std::string> lines = log.lines();
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
    bool ok = r.status == 0;
    if (r.status == 255 && std::string(event) == "before_service_start") {
        ok = true;
        for (const char *known : kFailingByDesign) {
            bool seen = false;
            for (const std::string &line : lines) seen = seen || line.find(known) != std::string::npos;
            ok = ok && seen;
        }
        for (const std::string &line : lines) {
            bool known = false;
            for (const char *k : kFailingByDesign) known = known || line.find(k) != std::string::npos;
            ok = ok && (known || !StepFailed(line));
        }
    } else {
        for (const std::string &line : lines) ok = ok && !StepFailed(line);
    }
    if (ok) return true;
    std::fprintf(stderr, "updater -c %s returned %d on the benchmark's tree; its log:\n", event,
                 r.status);
    ShowLog(log);
    std::exit(1);
}

// Every program the four events start themselves, as strace sees a run of
// them (not timed).
std::vector<std::vector<std::string>> ProgramsStarted(const std::string &updater,
                                                      const SyslogCapture &log)
{
    if (access("/usr/bin/strace", X_OK) != 0)
        throw FixtureError("the baseline's record of the programs started needs strace");
    const std::string record = kWork + "/programs.strace";
    std::vector<std::vector<std::string>> programs;
    for (const char *event : kEvents) {
        unlink(record.c_str());
        Upgrade({"/usr/bin/strace", "-f", "-qq", "-v", "-s", "65536", "-e",
                 "trace=execve,fork,vfork,clone,clone3", "-e", "signal=none", "-o", record,
                 updater, "-c", event, "-p", ylib_testing::kVersionFile},
                event, log);
        if (!Exists(record)) throw FixtureError("strace left no record of " + record);
        for (auto &p : ChildPrograms(readFile(record))) programs.push_back(std::move(p));
    }
    return programs;
}

// The same changes made in this process, and the same programs started.
bool Baseline(const std::vector<Change> &changes,
              const std::vector<std::vector<std::string>> &programs)
{
    std::set<std::string> madeFolders;
    for (const Change &c : changes) {
        switch (c.kind) {
        case Change::Remove:
            if (unlink(c.path.c_str()) != 0) return false;
            break;
        case Change::Link: {
            const std::string tmp = c.path + ".bench-tmp";
            unlink(tmp.c_str());
            if (symlink(c.content.c_str(), tmp.c_str()) != 0 || rename(tmp.c_str(), c.path.c_str()) != 0)
                return false;
            break;
        }
        case Change::Write:
            if (!c.hadOld) {
                const std::string folder = c.path.substr(0, c.path.rfind('/'));
                if (madeFolders.insert(folder).second) makeDir(folder);
            }
            if ((c.hadOld && !ReadWhole(c.path)) || !WriteSyncRename(c.path, c.content))
                return false;
            break;
        }
    }
    for (const std::vector<std::string> &argv : programs) run(argv);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (!InThrowAwayRoot() || argc < 3) {
        std::fprintf(stderr, "usage (inside a throw-away root): %s TREE UPDATER [RUNS [DIVISOR|xFACTOR]]\n", argv[0]);
        return 2;
    }
    const std::string small = argv[1], updater = argv[2];
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    // A fifth argument divides the sizes by it, or with an "x" multiplies them
    // ("x2": 4000 users and shares), so that the growth shows.
    if (argc > 4 && argv[4][0] == 'x' && std::atoi(argv[4] + 1) > 1)
        for (int *n : {&kUsers, &kShares, &kKeys, &kTaskSets, &kDenyRecords}) *n *= std::atoi(argv[4] + 1);
    else if (argc > 4 && std::atoi(argv[4]) > 1)
        for (int *n : {&kUsers, &kShares, &kKeys, &kTaskSets, &kDenyRecords}) *n /= std::atoi(argv[4]);
    // The board's log daemon: without one each of the upgrade's log lines
    // (one per share of an old firmware's configuration) costs a failed
    // connect instead of a send.
    const ylib_testing::SyslogCapture log;
    const ylib_testing::ShareVolumes volume(std::vector<ylib_testing::VolumeSpec>{{.bytes = 128u << 20}});
    ylib_testing::addBiosDevice();
    ylib_testing::setBiosFeature(ZELK_BIOS_FEATURE_AUTO_POWERON, 1);
    // The interface and host name that the backup task sets' host id is
    // made of: without them the backup steps fail.
    ylib_testing::addVeth({.name = "eth0"});
    if (run({"/sbin/ip", "link", "set", "eth0", "address", "02:1a:2b:3c:4d:5e"}).status != 0 ||
        sethostname("OLDBOX", 6) != 0) {
        std::fprintf(stderr, "cannot give the board its interface and host name\n");
        return 1;
    }
    std::vector<std::unique_ptr<StandinProgram>> standins;
    for (const char *p : {"/usr/zelk/etc/rc.d/S20pgsql.sh", "/usr/zelk/pgsql/bin/pg_dump",
                          "/usr/bin/su", "/usr/zelk/pgsql/bin/dropdb", "/usr/zelk/bin/zelkindex"})
        standins.push_back(std::make_unique<StandinProgram>(p, "exit 0\n"));

    MakeLargeTree(small);
    const std::set<std::string> paths = Paths(small + ".expected");
    Reload(paths);
    const std::vector<std::vector<std::string>> programs = ProgramsStarted(updater, log);
    // What that run changed is what the baseline makes again.
    const std::vector<Change> changes = ChangesMade(paths);
    // The upgrade's runs and the baseline's alternate, so that a load that
    // comes and goes falls on both alike; the baseline's last run leaves the
    // tree that is compared below.
    std::vector<double> upgradeMs, baselineMs;
    for (int i = 0; i < runs; ++i) {
        upgradeMs.push_back(bench_timing::MedianMs(
            1, [&] { Reload(paths); },
            [&] {
                for (int e = 0; e < 4; ++e)
                    gEventMs[e] = bench_timing::MedianMs(1, [&] {
                        return Upgrade({updater, "-c", kEvents[e], "-p", ylib_testing::kVersionFile},
                                       kEvents[e], log);
                    });
                return true;
            }));
        baselineMs.push_back(bench_timing::MedianMs(1, [&] { Reload(paths); },
                                                    [&] { return Baseline(changes, programs); }));
    }
    std::sort(upgradeMs.begin(), upgradeMs.end());
    std::sort(baselineMs.begin(), baselineMs.end());
    const double upgrade = upgradeMs[upgradeMs.size() / 2];
    const double baseline = baselineMs[baselineMs.size() / 2];
    int same = 0, written = 0;
    for (const Change &c : changes) {
        if (c.kind != Change::Write) continue;
        ++written;
        if (readFile(c.path) == c.content) ++same;
        else std::fprintf(stderr, "the baseline left %s otherwise\n", c.path.c_str());
    }

    std::printf("build-500 tree, %d users, %d shares, %d keys, %d task sets, %d deny records\n",
                kUsers, kShares, kKeys, kTaskSets, kDenyRecords);
    std::printf("upgrade (4 events)        %9.1f ms (median of %d; the last run's events:", upgrade,
                runs);
    for (double ms : gEventMs) std::printf(" %.0f", ms);
    std::printf(" ms)\n");
    std::printf("same changes in process   %9.1f ms (median of %d; %zu changes, %d of %d files "
                "written as the upgrade left them, %zu programs)\n",
                baseline, runs, changes.size(), same, written, programs.size());
    const std::string name = "conf upgrade, " + std::to_string(kUsers) + " users and shares";
    bench_timing::Report(name.c_str(), "same file changes and programs in process", upgrade,
                         baseline, 3.0);
    return 0;
}
