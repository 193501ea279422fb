// The fault sweep's own check: a change that hides a failed write, sync or
// rename of its second file is named at exactly those points, one that
// reports the failure and whose retry finishes passes, a failure without
// the error state is named at every point, and neither a helper program's
// calls nor a rule that never fires can pass for a point.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "testing/support/root/fixture.h"
#include "testing/support/sweeps/fault_sweep.h"
#include "testing/support/sweeps/kill_sweep.h"
#include "ylib_error.h"

namespace {
namespace fault_sweep {

using namespace ylib_testing;

const std::string kDir = "/srv/faults";

// One file replaced through a stream: a write (the flush), the file's sync,
// the rename, the folder's sync. false at the first that fails.
bool put(const std::string &path, const char *body)
{
    const std::string temp = path + ".tmp";
    FILE *out = std::fopen(temp.c_str(), "w");
    if (out == nullptr) return false;
    const bool written = std::fputs(body, out) >= 0 && std::fflush(out) == 0 &&
                         fsync(fileno(out)) == 0;
    if (std::fclose(out) != 0 || !written) return false;
    if (std::rename(temp.c_str(), path.c_str()) != 0) return false;
    const int folder = open(kDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = folder >= 0 && fsync(folder) == 0;
    if (folder >= 0) close(folder);
    return synced;
}

int failed()
{
    YLIBCErrorSetCode(YLIB_ERR_WRITE);
    return reported(false);
}

// "a" and "b" become "new". The second file's failure is not reported.
int hidesTheSecond()
{
    YLIBCErrorSetCode(0);
    if (!put(kDir + "/a", "new")) return failed();
    (void)put(kDir + "/b", "new");
    return reported(true);
}

// Every failure reported; the retry writes both again.
int reportsEach()
{
    YLIBCErrorSetCode(0);
    if (!put(kDir + "/a", "new") || !put(kDir + "/b", "new")) return failed();
    return reported(true);
}

// Failure reported, but without the error state.
int failsSilently()
{
    YLIBCErrorSetCode(0);
    return reported(put(kDir + "/a", "new") && put(kDir + "/b", "new"));
}

// "b" is written by a program the change starts: only "a" counts.
int helperWritesTheSecond()
{
    YLIBCErrorSetCode(0);
    if (!put(kDir + "/a", "new")) return failed();
    const auto r = run({"/bin/sh", "-c", "echo -n new > " + kDir + "/b"});
    return r.status == 0 ? reported(true) : failed();
}

struct Case {
    const char *name;
    int (*operation)();
    std::vector<FaultKind> faults;
    unsigned counted;
    std::vector<std::string> faultyPoints;  // "<call> <n>" the sweep must name
};

TEST(FaultSweep, NamesExactlyThePointsWhereAFailureIsHiddenOrNotFinishedByTheRetry)
{
    if (defaultMaxPoints() != 0)
        GTEST_SKIP() << "this build sweeps at most " << defaultMaxPoints()
                     << " points of a kind; naming exactly the faulty points needs every one";
    const std::vector<Case> cases = {
        {"the second file's failure hidden", hidesTheSecond, defaultFaults(), 8,
         // The folder's sync after the second rename (fsync 4) leaves no
         // trace in the files a sweep compares: the replacing helpers' own
         // tests catch a hidden one.
         {"write 2", "fsync 3", "rename 2"}},
        {"each failure reported", reportsEach, defaultFaults(), 8, {}},
        {"failures without the error state", failsSilently, {{.call = "rename", .error = EIO}}, 2,
         {"rename 1", "rename 2"}},
        {"a helper program's writes", helperWritesTheSecond, {{.call = "write", .error = ENOSPC}},
         1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        removeTree(kDir);
        makeDir(kDir, 0755);
        writeFile(kDir + "/a", "old");
        writeFile(kDir + "/b", "old");
        const State setUp = state({kDir});
        Sweep s;
        s.folders = {kDir};
        s.operation = c.operation;
        const Result r = runFaultSweep(s, c.faults);
        EXPECT_EQ(r.counted, c.counted) << r.differences;
        EXPECT_EQ(r.points, c.counted);
        std::vector<std::string> named;
        for (size_t at = 0; (at = r.differences.find("failed at ", at)) != std::string::npos;) {
            at += 10;
            const size_t end = r.differences.find(' ', r.differences.find(' ', at) + 1);
            named.push_back(r.differences.substr(at, end - at));
        }
        EXPECT_EQ(named, c.faultyPoints) << r.differences;
        EXPECT_EQ(stateDifferences(setUp, state({kDir})), "");
    }
}

// What the hidden failure left is shown, and a kind of point the change
// never reaches fails the sweep instead of passing it unchecked.
TEST(FaultSweep, ShowsWhatAHiddenFailureLeftAndFailsWithoutItsPoints)
{
    if (defaultMaxPoints() != 0)
        GTEST_SKIP() << "this build sweeps at most " << defaultMaxPoints()
                     << " point of a kind; showing the hidden failure needs its point";
    removeTree(kDir);
    makeDir(kDir, 0755);
    writeFile(kDir + "/a", "old");
    writeFile(kDir + "/b", "old");
    Sweep s;
    s.folders = {kDir};
    s.operation = hidesTheSecond;
    const Result hidden = runFaultSweep(s, {{.call = "rename", .error = EIO}});
    EXPECT_NE(hidden.differences.find("failed at rename 2 (errno 5) (rename " + kDir +
                                      "/b.tmp 5), status 0:\nsuccess reported, but the change "
                                      "is not whole:\n"),
              std::string::npos)
        << hidden.differences;
    const size_t b = hidden.differences.find(kDir + "/b:\n  want f ");
    ASSERT_NE(b, std::string::npos) << hidden.differences;
    EXPECT_NE(hidden.differences.find("[new]\n  got  f ", b), std::string::npos)
        << hidden.differences;
    EXPECT_NE(hidden.differences.find("[old]", b), std::string::npos) << hidden.differences;

    s.operation = reportsEach;
    const Result never = runFaultSweep(s, {{.call = "rename", .error = EIO, .device = kDir + "/c"}});
    EXPECT_EQ(never.counted, 0u);
    EXPECT_EQ(never.differences, "no rename of the change's own to fail\n");
}

}  // namespace fault_sweep
}  // namespace
