// The kill sweep's own check: a change made unsafe on purpose is reported at
// the very point where a kill leaves it half done, and the same change made
// safe (a pending record before the first file, removed after the last)
// passes, at every kind of point the sweep counts, the whole change killed
// or a program it started killed alone.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testing/support/root/fixture.h"
#include "testing/support/sweeps/kill_sweep.h"

namespace {

using namespace ylib_testing;

const std::string kDir = "/srv/sweep";
const std::string kPending = kDir + "/pending";

// Write, then rename into place: one file replacement, one kill point.
void replace(const std::string &path, const std::string &body)
{
    writeFile(path + ".tmp", body);
    if (rename((path + ".tmp").c_str(), path.c_str()) != 0) _exit(3);
}

bool has(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// "old" becomes "new" in two files. The unsafe form decides from the first
// file alone, as a rename that finds its new name taken does: killed
// between the two, its retry answers "nothing to do" and the second file
// keeps "old" for good.
int renameUnsafe()
{
    if (readFile(kDir + "/a") != "old") return 1;
    replace(kDir + "/a", "new");
    replace(kDir + "/b", "new");
    return 0;
}

// The safe form writes its record first and removes it after the last
// file; a retry that finds it finishes the change.
int renameSafe()
{
    if (!has(kPending)) {
        if (readFile(kDir + "/a") != "old") return 1;
        replace(kPending, "old new");
    }
    replace(kDir + "/a", "new");
    replace(kDir + "/b", "new");
    unlink(kPending.c_str());
    return 0;
}

// A home: the folder made, then handed to its owner. The unsafe form takes
// a folder that exists as done.
int homeUnsafe()
{
    if (has(kDir + "/home")) return 1;
    if (mkdir((kDir + "/home").c_str(), 0700) != 0) return 2;
    return chown((kDir + "/home").c_str(), 1000, 100) == 0 ? 0 : 2;
}

int homeSafe()
{
    struct stat st {};
    if (stat((kDir + "/home").c_str(), &st) == 0 && st.st_uid == 1000) return 1;
    if (mkdir((kDir + "/home").c_str(), 0700) != 0 && errno != EEXIST) return 2;
    return chown((kDir + "/home").c_str(), 1000, 100) == 0 ? 0 : 2;
}

// The last step taken as "done", after a move made by a program the change
// starts in a session of its own and whose status it ignores (as find
// ignores a command's). Killed inside that program, the change must stop
// there as well: going on, it would mark itself done over an unfinished
// move, and its retry would find nothing to do.
int moveBy(bool checked)
{
    if (has(kDir + "/done")) return 0;
    writeFile(kDir + "/c.new", "new");
    const std::string command = "mv " + kDir + "/c.new " + kDir + "/c";
    const pid_t helper = fork();
    if (helper == 0) {
        setsid();
        execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    if (helper < 0 || waitpid(helper, &status, 0) != helper) return 2;
    if (checked && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) return 3;
    writeFile(kDir + "/done", "");
    return 0;
}

int moveByAHelper() { return moveBy(false); }

// The same move with the helper's status checked: a helper that died
// fails the change before its mark, and the retry moves again.
int moveCheckingTheHelper() { return moveBy(true); }

// A sweep of the operation over the folder holding "a" and "b", both
// "old".
ylib_testing::Sweep overTwoFiles(int (*operation)(), std::vector<ylib_testing::PointKind> kinds)
{
    ylib_testing::removeTree(kDir);
    ylib_testing::makeDir(kDir, 0755);
    writeFile(kDir + "/a", "old");
    writeFile(kDir + "/b", "old");
    ylib_testing::Sweep s;
    s.folders = {kDir};
    s.operation = operation;
    s.kinds = std::move(kinds);
    return s;
}

struct Case {
    const char *name;
    int (*operation)();
    std::vector<ylib_testing::PointKind> kinds;
    unsigned counted;
    std::vector<std::string> faultyPoints;  // "<call> <n>" the sweep must name
    ylib_testing::Kill kill = ylib_testing::Kill::wholeTree;
};

TEST(KillSweep, NamesExactlyThePointsWhereAKilledChangeIsNotFinishedByItsRetry)
{
    if (defaultMaxPoints() != 0)
        GTEST_SKIP() << "this build kills at " << defaultMaxPoints()
                     << " point of a kind; these cases count and name every one";
    const std::vector<Case> cases = {
        {"two files, no record", renameUnsafe, {{.call = "rename"}}, 2, {"rename 2"}},
        {"two files, a pending record", renameSafe, {{.call = "rename"}}, 3, {}},
        {"a home made, then handed over", homeUnsafe, {{.call = "mkdir"}, {.call = "chown"}}, 2,
         {"chown 1"}},
        {"a home finished by its retry", homeSafe, {{.call = "mkdir"}, {.call = "chown"}}, 2, {}},
        {"a move by a program the change started", moveByAHelper, {{.call = "rename"}}, 1, {}},
        // The helper alone killed: the change goes on, and one that takes
        // no notice marks itself done over the unfinished move.
        {"that program killed alone at its move", moveByAHelper, {{.call = "rename"}}, 1,
         {"rename 1"}, ylib_testing::Kill::helperAlone},
        {"that program killed alone as it begins", moveByAHelper, {{.call = "start", .device = ""}},
         1, {"start 1"}, ylib_testing::Kill::helperAlone},
        {"a program killed alone, its status checked", moveCheckingTheHelper,
         {{.call = "rename"}, {.call = "start", .device = ""}}, 2, {}, ylib_testing::Kill::helperAlone},
        // Only helpers' calls count: a change that starts none has no point.
        {"no program started", renameSafe, {{.call = "rename"}}, 0, {}, ylib_testing::Kill::helperAlone},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ylib_testing::Sweep s = overTwoFiles(c.operation, c.kinds);
        s.kill = c.kill;
        s.retryStatus = std::nullopt;
        const ylib_testing::State setUp = ylib_testing::state({kDir});
        const ylib_testing::Result r = ylib_testing::runSweep(s);
        EXPECT_EQ(r.counted, c.counted);
        EXPECT_EQ(r.points, c.counted);
        std::vector<std::string> named;
        for (size_t at = 0; (at = r.differences.find("killed at ", at)) != std::string::npos;) {
            at += 10;
            const size_t end = r.differences.find_first_of(" ", r.differences.find(' ', at) + 1);
            named.push_back(r.differences.substr(at, end - at));
        }
        EXPECT_EQ(named, c.faultyPoints) << r.differences;
        // The sweep leaves the folders as it found them, what the last
        // killed run left (a temporary, a home) gone.
        EXPECT_EQ(ylib_testing::stateDifferences(setUp, ylib_testing::state({kDir})),
                  "");
    }
}

// A query may write in the compared folders (as a flash is set back for
// the next run): what it wrote is set back too, so every run starts from
// the set-up and a sound change shows no difference.
TEST(KillSweep, WhatAQueryWritesInTheFoldersIsSetBackBeforeTheNextRun)
{
    if (defaultMaxPoints() != 0)
        GTEST_SKIP() << "this build kills at " << defaultMaxPoints()
                     << " point of a kind; these cases count and name every one";
    ylib_testing::Sweep s = overTwoFiles(renameSafe, {{.call = "rename"}});
    s.retryStatus = std::nullopt;
    s.queries = {[] {
        const std::string log = has(kDir + "/log") ? readFile(kDir + "/log") : "";
        writeFile(kDir + "/log", log + "checked\n");
        return log;
    }};
    const ylib_testing::Result r = ylib_testing::runSweep(s);
    EXPECT_EQ(r.points, 3u);
    EXPECT_EQ(r.differences, "");
    EXPECT_FALSE(has(kDir + "/log"));
}

// What differs is shown, and a retry that fails where it must succeed is a
// difference of its own.
TEST(KillSweep, ShowsWhatDiffersAndARetryThatFails)
{
    if (defaultMaxPoints() != 0)
        GTEST_SKIP() << "this build kills at " << defaultMaxPoints()
                     << " point of a kind; these cases count and name every one";
    ylib_testing::Sweep s = overTwoFiles(renameUnsafe, {{.call = "rename"}});
    s.queries = {[] { return readFile(kDir + "/b"); }};
    const ylib_testing::Result r = ylib_testing::runSweep(s);
    EXPECT_NE(r.differences.find("killed at rename 2 (rename " + kDir + "/b.tmp):"),
              std::string::npos)
        << r.differences;
    EXPECT_NE(r.differences.find(kDir + "/b:\n  want f 644 0:0 [new]\n  got  f 644 0:0 [old]"),
              std::string::npos)
        << r.differences;
    EXPECT_NE(r.differences.find("query 1:\n  want [new]\n  got  [old]"), std::string::npos);
    EXPECT_NE(r.differences.find("the retry ended with status 1, not 0"), std::string::npos);
    EXPECT_EQ(r.differences.find("killed at rename 1"), std::string::npos) << r.differences;
}

// A test's own table of kills, or its loop of kills at the 1st, 2nd, ...
// call, always runs its first case and first call and runs them in order;
// the normal build runs every one, the sanitizer build (one point a kind)
// the table's ends and middle, and calls 1, 2, 4, ...
TEST(KillSweep, TablesAndKillLoopsRunWhatThisBuildSweeps)
{
    const bool every = defaultMaxPoints() == 0;
    for (const size_t count : {0u, 1u, 2u, 3u, 7u, 20u}) {
        SCOPED_TRACE(count);
        const std::vector<size_t> cases = casesOfThisBuild(count);
        std::vector<size_t> all;
        for (size_t i = 0; i < count; ++i) all.push_back(i);
        if (every || count <= 3) {
            EXPECT_EQ(cases, all);
        } else {
            EXPECT_EQ(cases, (std::vector<size_t>{0, (count - 1) / 2, count - 1}));
        }
    }
    std::vector<unsigned> points;
    for (unsigned k = 1; k <= 9; k = nextKillPoint(k)) points.push_back(k);
    const std::vector<unsigned> want =
        every ? std::vector<unsigned>{1, 2, 3, 4, 5, 6, 7, 8, 9} : std::vector<unsigned>{1, 2, 4, 8};
    EXPECT_EQ(points, want);
    EXPECT_EQ(killsOfThisBuild(9), points.size());
    EXPECT_EQ(killsOfThisBuild(0), 0u);
}

}  // namespace
