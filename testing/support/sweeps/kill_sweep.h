// A change killed at every point where a power cut would leave it half
// done: each file replacement, folder creation, owner change and program
// start it makes (and, on request, each device request). The sweep runs the
// change once unbroken and counts those points; then, for each, it sets
// the compared folders back, kills the change there, runs the retry and
// the follow-up, and compares everything with the unbroken run. A change
// that spans several files passes only when every point ends as the
// unbroken run did.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testing/support/fixtures/old_tree.h"

namespace ylib_testing {

// One kind of kill point: the calls one stand-in fault rule counts.
struct PointKind {
    std::string call;          // "rename" (rename, renameat, renameat2 of a path),
                               // "mkdir" (mkdir, mkdirat), "chown" (chown, fchown,
                               // lchown, fchownat), "unlink" (unlink, unlinkat)
                               // by any process of the run,
                               // "start" (a program begun by the change's own
                               // process), or a device call ("ioctl",
                               // "read", "write" of an emulated device)
    std::string device = "*";  // the path the call names; "*" for any. For "start"
                               // the starter's path, "" for the change's own process.
    std::optional<unsigned long> request;  // for device calls; none for any
};

// Renames, folder creations, owner changes and program starts by the
// change itself: what every sweep counts unless told otherwise.
std::vector<PointKind> defaultKinds();

// The points a sweep kills at in this build: every one normally; under the
// sanitizers, where each run takes several times as long, the middle one of
// each kind. The normal build's sweeps are the ones that show a change
// finishable everywhere; the sanitizer tree's run the kill, the retry and the
// follow-up once each under its checks.
unsigned defaultMaxPoints();

// The cases a test's own table of kills or faults runs in this build (the
// indexes of `count` cases): every one normally; under the sanitizers, as
// the sweeps there, a few spread over the table, the first and the last
// included.
std::vector<size_t> casesOfThisBuild(size_t count);

// For a test that kills a change at its 1st, 2nd, ... call until it runs
// through unbroken: the call after the n-th to kill at in this build. The
// next one normally; under the sanitizers twice n (1, 2, 4, 8, ...): the
// early calls and ever fewer later ones, until a run passes the last call
// and ends the loop unbroken, as in the normal build.
unsigned nextKillPoint(unsigned n);

// How many kills such a test may ask for at least, where the normal build
// asks for `normal`: the points of this build among the first `normal`.
unsigned killsOfThisBuild(unsigned normal);

// Which processes a kill stops.
enum class Kill {
    // The process tree of the change: the change's process and every
    // program it started, detached ones included, at the counted call made
    // by any of them, as a power cut would.
    wholeTree,
    // The helper program that makes the call, alone, as a helper that
    // crashed there: the change goes on. Only the helpers' calls count
    // (every process below the change's own, or below its program, see
    // Sweep::program), so a change that starts no program has no point of
    // this kind.
    helperAlone,
};

// What a sweep runs and compares. The state the folders hold when runSweep()
// is called is the set-up every run starts from.
struct Sweep {
    std::vector<std::string> folders;  // compared whole (kind, owner, mode, content)
                                       // and set back before every run
    // Each runs in a child process of its own (so no cache of one run
    // reaches the next); what it returns is the child's exit status. A
    // kill stops what `kill` says; what a run left running when its
    // process ended is stopped then.
    std::function<int()> operation;
    std::function<int()> retry;     // the same call again; empty: the operation
    std::function<int()> followUp;  // one ordinary change after; may be empty
    // The status the retry must end with after a kill (the unbroken run's
    // own retry may fail, e.g. with "exists"); none: not checked.
    std::optional<int> retryStatus = 0;
    // Masks what may differ between two sound runs (stamps, drawn values,
    // caches rebuilt from the files); empty: nothing.
    std::function<State(State)> comparable;
    // Further outputs compared after the follow-up, run in the test's own
    // process (testparm -s, pwck -r, a query of the library). They run
    // before the folders are read: what one writes in them is compared
    // and set back with the rest.
    std::vector<std::function<std::string()>> queries;
    std::vector<PointKind> kinds = defaultKinds();
    Kill kill = Kill::wholeTree;
    // The change's own program when the operation starts it as a program
    // of its own (the updater): the programs that one starts are the
    // helpers. Empty: the operation's process is the change.
    std::string program;
    // 0: every point; else at most this many, spread evenly over each
    // kind's points, the first and the last included (one: the middle). A cap this build's
    // defaultMaxPoints() can only lower, never raise.
    unsigned maxPoints = 0;
};

struct Result {
    unsigned counted = 0;  // points the unbroken run passed, of every kind
    unsigned points = 0;   // points killed at
    // One paragraph per point that did not end as the unbroken run:
    // "killed at <call> <n> (<what the call named>):" and what differs.
    std::string differences;
};

Result runSweep(const Sweep &sweep);

// For a change that starts programs nobody waits for: waits, up to bound,
// until every program the calling run's change started has ended, whatever
// session it detached into (the processes below the run's keeper but the
// change's own), so that a run is compared by what they leave. true when
// none is left, at once when none was started or outside a sweep's run.
bool runProgramsEnded(std::chrono::milliseconds bound);

}  // namespace ylib_testing
