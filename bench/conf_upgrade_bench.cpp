// The configuration upgrade of a large old tree: the build-500 tree of the
// migration-step tests grown to 2000 users, 2000 shares, 5000 keys of
// "/etc/zelkinfo.conf", 1000 network backup task sets and 100 000 old
// deny records, upgraded by "updater -c" for the four start-up events,
// beside a shell script that makes the same edits with one "sed -i" per
// file the upgrade changed. The script's sed commands come from diff's ed
// script of each changed text file (so the baseline edits no more and no
// fewer lines than the upgrade), a file the upgrade made is one "sed -i"
// over a one-line placeholder (an empty one a shell redirection), a binary
// file one "sed -i" that rewrites it unchanged (the deny records' new
// layout is no line edit), a removed file one "rm -f", a link "ln -sfn";
// owners and modes are not replayed. The baseline runs after the
// upgrade's figures are taken, from the same freshly loaded tree, and its
// text files are compared with the upgrade's. Prints the median of the
// runs of each and the ratio (aim: within 5 times).
//
// It writes under /etc and /volume1, so it runs only inside a throw-away
// root, started by bench/conf_upgrade_bench.sh:
//   build/testing/sandbox_run build/bench/conf_upgrade_bench TREE UPDATER [RUNS [DIVISOR]]
// (DIVISOR divides every size, for a quick look).
#include <cstdio>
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
#include "testing/support/fixture.h"
#include "testing/support/old_tree.h"
#include "testing/support/share_volumes.h"
#include "testing/support/standin_services.h"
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
const std::string kAfter = kWork + "/after";
const std::string kSed = kWork + "/sed";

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
    for (int i = 0; i < kShares; ++i)
        smb += "[share" + std::to_string(i) + "]\n\tpath=/volume1/share" + std::to_string(i) +
               "\n\twrite list=user" + std::to_string(i % kUsers) + "\n\tftp write only=" +
               (i % 2 ? "yes" : "no") + "\n";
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
    old_tree::load(kLarge, 500);
    for (int i = 0; i < kShares; ++i) makeDir("/volume1/share" + std::to_string(i));
}

std::string SedText(const std::vector<std::string> &lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line;
        for (char c : lines[i]) line += c == '\\' ? std::string("\\\\") : std::string(1, c);
        text += line + (i + 1 < lines.size() ? "\\\n" : "\n");
    }
    return text;
}

// diff's ed script of a text file's change as sed commands: ed addresses
// count old lines, and so do sed's, whatever order the hunks come in.
std::string SedOfDiff(const std::string &edScript)
{
    std::istringstream in(edScript);
    std::string sed;
    for (std::string cmd; std::getline(in, cmd);) {
        if (cmd.empty()) continue;
        const char op = cmd.back();
        const std::string range = cmd.substr(0, cmd.size() - 1);
        if (op == 'd') {
            sed += range + "d\n";
            continue;
        }
        std::vector<std::string> text;
        for (std::string line; std::getline(in, line) && line != ".";) text.push_back(line);
        if (op == 'a' && range == "0")
            sed += "1i\\\n" + SedText(text);
        else
            sed += range + op + "\\\n" + SedText(text);
    }
    return sed;
}

bool IsText(const std::string &content) { return content.find('\0') == std::string::npos; }

std::string Quoted(const std::string &s) { return "'" + s + "'"; }

// The baseline script from what the upgrade left; how many files it edits.
int WriteSedScript(const std::set<std::string> &paths, std::vector<std::string> &compared)
{
    removeTree(kSed);
    makeDir(kSed);
    std::string script = "set -e\n";
    std::set<std::string> madeFolders;
    int files = 0;
    for (const std::string &path : paths) {
        const std::string old = kLarge + "/root" + path;
        const bool hadOld = Exists(old);
        struct stat st {};
        const bool present = lstat(path.c_str(), &st) == 0;
        if (!present) {
            if (hadOld) script += "rm -f " + Quoted(path) + "\n", ++files;
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = readlink(path.c_str(), target, sizeof target);
            script += "ln -sfn " + Quoted(std::string(target, static_cast<size_t>(n))) + " " +
                      Quoted(path) + "\n";
            ++files;
            continue;
        }
        const std::string now = readFile(path);
        if (hadOld && readFile(old) == now) continue;
        const std::string sedFile = kSed + "/" + std::to_string(files++) + ".sed";
        writeFile(kAfter + path, now);
        if (!hadOld) {
            const std::string folder = path.substr(0, path.rfind('/'));
            if (madeFolders.insert(folder).second) script += "mkdir -p " + Quoted(folder) + "\n";
        }
        if (!IsText(now) || (hadOld && !IsText(readFile(old)))) {
            writeFile(sedFile, "s/^//\n");
        } else if (now.empty()) {
            script += ": > " + Quoted(path) + "\n";
            compared.push_back(path);
            continue;
        } else if (!hadOld || readFile(old).empty()) {
            std::vector<std::string> lines;
            std::istringstream in(now);
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            writeFile(sedFile, "1c\\\n" + SedText(lines));
            script += "printf '\\n' > " + Quoted(path) + "\n";
            compared.push_back(path);
        } else {
            writeFile(sedFile, SedOfDiff(run({"/usr/bin/diff", "-e", old, kAfter + path}).out));
            compared.push_back(path);
        }
        script += "sed -i -f " + sedFile + " " + Quoted(path) + "\n";
    }
    writeFile(kWork + "/baseline.sh", script);
    return files;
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
    const shares::ShareVolumes volume(std::vector<shares::VolumeSpec>{{.bytes = 128u << 20}});
    standin::addBiosDevice();
    standin::setBiosFeature(ZELK_BIOS_FEATURE_AUTO_POWERON, 1);
    std::vector<std::unique_ptr<StandinProgram>> standins;
    for (const char *p : {"/usr/zelk/etc/rc.d/S20pgsql.sh", "/usr/zelk/pgsql/bin/pg_dump",
                          "/usr/bin/su", "/usr/zelk/pgsql/bin/dropdb", "/usr/zelk/bin/zelkindex"})
        standins.push_back(std::make_unique<StandinProgram>(p, "exit 0\n"));

    MakeLargeTree(small);
    const std::set<std::string> paths = Paths(small + ".expected");
    const double upgrade = bench_timing::MedianMs(runs, [&] {
        Reload(paths);
        for (int e = 0; e < 4; ++e)
            gEventMs[e] = bench_timing::MedianMs(1, [&] {
                run({updater, "-c", kEvents[e], "-p", old_tree::kVersionFile});
                return true;
            });
        return true;
    });
    std::vector<std::string> compared;
    const int files = WriteSedScript(paths, compared);

    const double baseline = bench_timing::MedianMs(runs, [&] {
        Reload(paths);
        const RunResult r = run({"/bin/sh", kWork + "/baseline.sh"});
        if (r.status != 0) std::fprintf(stderr, "baseline: %s%s\n", r.out.c_str(), r.err.c_str());
        return r.status == 0;
    });
    int same = 0;
    for (const std::string &path : compared)
        if (readFile(path) == readFile(kAfter + path)) ++same;
        else std::fprintf(stderr, "the baseline left %s otherwise\n", path.c_str());

    std::printf("build-500 tree, %d users, %d shares, %d keys, %d task sets, %d deny records\n",
                kUsers, kShares, kKeys, kTaskSets, kDenyRecords);
    std::printf("upgrade (4 events)        %9.1f ms (median of %d; the last run's events:", upgrade,
                runs);
    for (double ms : gEventMs) std::printf(" %.0f", ms);
    std::printf(" ms)\n");
    std::printf("sed -i on %3d files       %9.1f ms (median of %d; %d of %zu text files as the "
                "upgrade left them)\n",
                files, baseline, runs, same, compared.size());
    std::printf("ratio %.2f\n", upgrade / baseline);
    return 0;
}
