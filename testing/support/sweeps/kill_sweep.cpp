#include "testing/support/sweeps/kill_sweep.h"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/preload/control.h"
#include "testing/preload/run_tree.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"
#include "testing/support/sweeps/sweep_parts.h"

namespace ylib_testing {

namespace {

// No run of a change takes this long; one that does is stuck (waiting for
// a lock a killed run can no longer release, say) and is stopped, so the
// sweep reports it rather than hanging the suite.
constexpr unsigned kRunBoundSeconds = 120;

struct Outcome {
    int status = -1;  // the exit status; 128 + N when signal N ended it
};

volatile sig_atomic_t gOverdue = 0;

void overdue(int) { gOverdue = 1; }

// The keeper of one run: a subreaper, so every program the change starts
// stays below it whatever session or process group it detaches into, and
// a kill rule that fires anywhere below it stops them all (run_tree.h).
// When the change's own process ends, what it left running is stopped too:
// nothing of one run makes calls in the next, or is counted after its
// change returned.
[[noreturn]] void keep(const std::function<int()> &fn, const std::string &program)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t keeper = getpid();
    struct sigaction on {};
    on.sa_handler = overdue;
    sigaction(SIGALRM, &on, nullptr);
    alarm(kRunBoundSeconds);
    const pid_t change = fork();
    if (change == 0) {
        signal(SIGALRM, SIG_DFL);
        // The change names itself before it starts anything, so every
        // process below it is told apart from it as a helper (control.h).
        std::string pids = std::to_string(keeper) + " " + std::to_string(getpid());
        if (!program.empty()) pids += "\n" + program + "\n";
        const int run = open(ZELK_STANDIN_RUN, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (run < 0 || write(run, pids.data(), pids.size()) != static_cast<ssize_t>(pids.size()))
            _exit(125);
        close(run);
        int status = 1;
        try {
            status = fn();
        } catch (...) {
            status = 125;
        }
        _exit(status & 0xff);
    }
    int status = 125;
    for (int raw = 0; change > 0;) {
        const pid_t done = waitpid(-1, &raw, 0);
        if (done == change) {
            status = WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
            break;
        }
        if (done < 0 && (errno != EINTR || gOverdue)) {
            status = 128 + SIGALRM;
            break;
        }
    }
    run_tree_signal(getpid(), 0, SIGKILL);
    while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
    _exit(status);
}

Outcome inChild(const std::function<int()> &fn, const std::string &program)
{
    const pid_t pid = fork();
    if (pid < 0) throw FixtureError("kill sweep: cannot fork");
    if (pid == 0) keep(fn, program);
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0)
        if (errno != EINTR) throw FixtureError("kill sweep: cannot wait for the change");
    unlink(ZELK_STANDIN_RUN);
    Outcome o;
    o.status = WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
    return o;
}

std::string starter()
{
    char real[PATH_MAX];
    if (realpath("/proc/self/exe", real) == nullptr)
        throw FixtureError("kill sweep: cannot name the test program");
    return real;
}

Fault ruleFor(const PointKind &k, unsigned nth, Kill kill)
{
    Fault f;
    f.call = k.call;
    f.device = k.call == "start" && k.device.empty() ? starter() : k.device;
    f.request = k.request;
    f.nth = nth;
    f.error = -SIGKILL;
    f.helpers = kill == Kill::helperAlone;
    return f;
}

// What one run leaves: the queries' answers and the folders as the
// caller compares them.
struct Ending {
    State files;
    std::vector<std::string> answers;
};

// The queries run first, as a query may write in the folders (a flash set
// back for the next run): the folders are read last, so what is read is
// what they hold when the next set-back starts from it (`now`).
Ending ending(const Sweep &s, State &now)
{
    Ending e;
    for (const auto &q : s.queries) e.answers.push_back(q());
    now = state(s.folders);
    e.files = s.comparable ? s.comparable(now) : now;
    return e;
}

std::string differences(const Ending &want, const Ending &got)
{
    std::string out = stateDifferences(want.files, got.files);
    for (size_t i = 0; i < want.answers.size(); ++i)
        if (want.answers[i] != got.answers[i])
            out += "query " + std::to_string(i + 1) + ":\n  want [" + want.answers[i] +
                   "]\n  got  [" + got.answers[i] + "]\n";
    return out;
}

// The points of a kind to kill at: all, or at most `most` spread evenly,
// the first and the last included.
std::vector<unsigned> chosen(unsigned count, unsigned most)
{
    std::vector<unsigned> points;
    if (most == 0 || count <= most) {
        for (unsigned n = 1; n <= count; ++n) points.push_back(n);
        return points;
    }
    if (most == 1) return {1 + (count - 1) / 2};
    for (unsigned i = 0; i < most; ++i) {
        const unsigned n = 1 + static_cast<unsigned>(
                                   static_cast<unsigned long>(i) * (count - 1) / (most - 1));
        if (points.empty() || points.back() != n) points.push_back(n);
    }
    return points;
}

// Whether this runs as on the board's old kernel (the "old_kernel." copies
// of a test): there the throw-away root answers ENOSYS to renameat2.
bool onOldKernel()
{
    errno = 0;
    return syscall(SYS_renameat2, AT_FDCWD, "", AT_FDCWD, "", 0) != 0 && errno == ENOSYS;
}

// The kinds the old kernel's copy of a sweep kills at: the renames and the
// folder creations, where the no-replace rename's fallback claims the new
// name with a placeholder and renames over it, the one path that kernel
// changes in these changes. At an owner change or a program start the old
// kernel makes the same calls and a kill leaves the same files as the
// module's own sweep of the change, which kills at every point; killing
// there again would add a minute to a copy and catch nothing new.
bool oldKernelKind(const PointKind &k) { return k.call == "rename" || k.call == "mkdir"; }

// The sweep's own spread, lowered to this build's.
unsigned capped(unsigned spread)
{
    const unsigned most = defaultMaxPoints();
    if (most == 0) return spread;
    return spread == 0 ? most : std::min(most, spread);
}

}  // namespace

std::vector<PointKind> defaultKinds()
{
    return {{.call = "rename"}, {.call = "mkdir"}, {.call = "chown"},
            {.call = "start", .device = ""}};
}

unsigned defaultMaxPoints()
{
#if defined(__SANITIZE_ADDRESS__)
    return 1;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return 1;
#else
    return 0;
#endif
#else
    return 0;
#endif
}

std::vector<size_t> casesOfThisBuild(size_t count)
{
    // Three where a sweep kills at one point: a table's cases differ in
    // what they break, not only where, so its ends and its middle run.
    const unsigned most = defaultMaxPoints() == 0 ? 0 : 3;
    std::vector<size_t> cases;
    for (const unsigned n : chosen(static_cast<unsigned>(count), most)) cases.push_back(n - 1);
    return cases;
}

unsigned nextKillPoint(unsigned n) { return defaultMaxPoints() == 0 ? n + 1 : 2 * n; }

unsigned killsOfThisBuild(unsigned normal)
{
    unsigned kills = 0;
    for (unsigned n = 1; n <= normal; n = nextKillPoint(n)) ++kills;
    return kills;
}

namespace {

// Whether the process has ended and waits only for its parent's wait (an
// ended program the keeper has not collected yet).
bool ended(pid_t pid)
{
    char stat[512];
    if (!run_tree_read(("/proc/" + std::to_string(pid) + "/stat").c_str(), stat, sizeof stat))
        return true;
    const char *close = std::strrchr(stat, ')');
    return close == nullptr || close[1] == '\0' || close[2] == 'Z' || close[2] == 'X';
}

}  // namespace

bool runProgramsEnded(std::chrono::milliseconds bound)
{
    const pid_t keeper = run_tree_keeper();
    if (keeper == 0) return true;
    const pid_t self = getpid();
    static run_tree_process all[RUN_TREE_MAX];
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const std::size_t count = run_tree_list(all, RUN_TREE_MAX);
        const bool left = std::any_of(all, all + count, [&](const run_tree_process &p) {
            return p.pid != self && run_tree_below(all, count, p.pid, keeper) && !ended(p.pid);
        });
        if (!left) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        usleep(10000);
    }
}

Result runSweep(const Sweep &s)
{
    if (!s.operation) throw FixtureError("kill sweep: no operation");
    const std::function<int()> &retry = s.retry ? s.retry : s.operation;
    const State setUp = state(s.folders);
    std::string program;
    if (!s.program.empty()) {
        char real[PATH_MAX];
        if (realpath(s.program.c_str(), real) == nullptr)
            throw FixtureError("kill sweep: no program " + s.program);
        program = real;
    }
    const auto rest = [&] {
        const Outcome again = inChild(retry, program);
        if (s.followUp) inChild(s.followUp, program);
        return again;
    };

    // The unbroken run counts each kind's points with rules that never fire.
    clearFaults();
    for (const PointKind &k : s.kinds) addFault(ruleFor(k, UINT_MAX, s.kill));
    const Outcome first = inChild(s.operation, program);
    std::vector<unsigned> counts;
    for (size_t i = 0; i < s.kinds.size(); ++i)
        counts.push_back(static_cast<unsigned>(faultCalls(i)));
    clearFaults();
    Result r;
    if (first.status != 0)
        r.differences += "the unbroken run ended with status " + std::to_string(first.status) + "\n";
    rest();
    // What the folders hold now: each run's ending reads them once, both
    // for comparing and for the set-back before the next run.
    State now;
    const Ending whole = ending(s, now);

    const bool oldKernel = onOldKernel();
    for (size_t i = 0; i < s.kinds.size(); ++i) {
        r.counted += counts[i];
        if (oldKernel && !oldKernelKind(s.kinds[i])) continue;
        for (const unsigned n : chosen(counts[i], capped(s.maxPoints))) {
            restore(setUp, now);
            addFault(ruleFor(s.kinds[i], n, s.kill));
            const Outcome cut = inChild(s.operation, program);
            const std::vector<std::string> where = kills();
            clearFaults();
            const std::string point = s.kinds[i].call + " " + std::to_string(n);
            if (where.empty()) {
                r.differences += "killed at " + point + ": the point never came (status " +
                                 std::to_string(cut.status) + ")\n";
                now = state(s.folders);
                continue;
            }
            ++r.points;
            const Outcome again = rest();
            std::string d = differences(whole, ending(s, now));
            if (s.retryStatus && again.status != *s.retryStatus)
                d += "the retry ended with status " + std::to_string(again.status) + ", not " +
                     std::to_string(*s.retryStatus) + "\n";
            if (!d.empty()) r.differences += "killed at " + point + " (" + where.front() + "):\n" + d;
        }
    }
    restore(setUp, now);
    return r;
}

}  // namespace ylib_testing

// The pieces the fault sweep shares (sweep_parts.h).
namespace ylib_testing {
namespace {
std::string endingDifferences(const Ending &want, const Ending &got)
{
    return differences(want, got);
}
}  // namespace
}  // namespace ylib_testing

namespace ylib_testing::sweep_parts {

int runChange(const std::function<int()> &fn, const std::string &program)
{
    return inChild(fn, program).status;
}

std::string programOf(const Sweep &sweep)
{
    if (sweep.program.empty()) return {};
    char real[PATH_MAX];
    if (realpath(sweep.program.c_str(), real) == nullptr)
        throw FixtureError("sweep: no program " + sweep.program);
    return real;
}

Ending endingOf(const Sweep &sweep, State &now)
{
    auto e = ending(sweep, now);
    return {std::move(e.files), std::move(e.answers)};
}

std::string differences(const Ending &want, const Ending &got)
{
    using Own = ylib_testing::Ending;
    return endingDifferences(Own{want.files, want.answers}, Own{got.files, got.answers});
}

std::vector<unsigned> spread(unsigned count, unsigned maxPoints)
{
    return chosen(count, capped(maxPoints));
}

}  // namespace ylib_testing::sweep_parts
