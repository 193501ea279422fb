#include "testing/support/sweeps/fault_sweep.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>

#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"
#include "testing/support/sweeps/sweep_parts.h"
#include "ylib_error.h"

namespace ylib_testing {

namespace {

Fault ruleFor(const FaultKind &k, unsigned nth)
{
    Fault f;
    f.call = k.call;
    f.device = k.device;
    f.nth = nth;
    f.error = k.error;
    // Counts only calls of the change's own process, not those of programs it starts.
    f.own = true;
    return f;
}

std::string pointOf(const FaultKind &k, unsigned n)
{
    return k.call + " " + std::to_string(n) + " (errno " + std::to_string(k.error) + ")";
}

}  // namespace

std::vector<FaultKind> defaultFaults()
{
    return {{.call = "write", .error = ENOSPC},
            {.call = "fsync", .error = EIO},
            {.call = "rename", .error = EIO}};
}

int reported(bool succeeded)
{
    if (succeeded) return 0;
    return YLIBCErrorGetCode() != 0 ? 1 : kFailedSilently;
}

Result runFaultSweep(const Sweep &s, const std::vector<FaultKind> &faults)
{
    using namespace sweep_parts;
    if (!s.operation) throw FixtureError("fault sweep: no operation");
    if (faults.empty()) throw FixtureError("fault sweep: no fault kinds");
    const std::function<int()> &retry = s.retry ? s.retry : s.operation;
    const State setUp = state(s.folders);
    const std::string program = programOf(s);
    // Gives back the retry's status; the follow-up's is dropped, as its effect shows in the
    // ending.
    const auto rest = [&] {
        const int again = runChange(retry, program);
        if (s.followUp) runChange(s.followUp, program);
        return again;
    };

    // The unbroken run counts each kind's points with rules that never fire.
    clearFaults();
    // Rules are added in the order of `faults` after a clear, so faultCalls(i) below belongs to
    // faults[i]; it must be read before the rules are cleared.
    for (const FaultKind &k : faults) addFault(ruleFor(k, UINT_MAX));
    const int first = runChange(s.operation, program);
    std::vector<unsigned> counts;
    for (size_t i = 0; i < faults.size(); ++i)
        counts.push_back(static_cast<unsigned>(faultCalls(i)));
    clearFaults();
    Result r;
    if (first != 0)
        r.differences += "the unbroken run ended with status " + std::to_string(first) + "\n";
    State now;
    // Two references are needed: `changed` is the change alone, for runs that report success, and
    // `whole` also has the retry and follow-up, for every run.
    const Ending changed = endingOf(s, now);
    rest();
    const Ending whole = endingOf(s, now);

    for (size_t i = 0; i < faults.size(); ++i) {
        r.counted += counts[i];
        if (counts[i] == 0)
            r.differences += "no " + faults[i].call + " of the change's own to fail\n";
        // With 10 calls and a limit of 4 in a normal build, this gives 1, 4, 7 and 10; a limit of
        // 0 gives all ten.
        for (const unsigned n : spread(counts[i], s.maxPoints)) {
            restore(setUp, now);
            addFault(ruleFor(faults[i], n));
            const int cut = runChange(s.operation, program);
            // Read before the rules are cleared, which in turn comes before the queries and the
            // retry, so those run without faults.
            const std::vector<std::string> where = failures();
            clearFaults();
            const std::string point = pointOf(faults[i], n);
            if (where.empty()) {
                r.differences += "failed at " + point + ": the point never came (status " +
                                 std::to_string(cut) + ")\n";
                // No ending is read on this path, so the folders are read here for the next
                // restore().
                now = state(s.folders);
                continue;
            }
            ++r.points;
            std::string d;
            // Status 1 adds nothing here, being a properly reported failure. Above 128 a signal
            // ended the run: 134 is 128 + 6, an abort, and a run stopped for taking too long also
            // lands here.
            if (cut == 0) {
                const std::string half = differences(changed, endingOf(s, now));
                if (!half.empty()) d += "success reported, but the change is not whole:\n" + half;
            } else if (cut == kFailedSilently) {
                d += "failure reported without the error state\n";
            } else if (cut > 128) {
                d += "the change ended with status " + std::to_string(cut) + "\n";
            }
            const int again = rest();
            const std::string after = differences(whole, endingOf(s, now));
            if (!after.empty()) d += "after the retry and the follow-up:\n" + after;
            // After a reported success the retry's status is not checked, since it may rightly
            // fail on finding the change already made.
            if (s.retryStatus && cut != 0 && again != *s.retryStatus)
                d += "the retry ended with status " + std::to_string(again) + ", not " +
                     std::to_string(*s.retryStatus) + "\n";
            if (!d.empty())
                r.differences += "failed at " + point + " (" + where.front() + "), status " +
                                 std::to_string(cut) + ":\n" + d;
        }
    }
    // Leaves the compared folders as the caller had them.
    restore(setUp, now);
    return r;
}

Result runFaultSweepTimed(const Sweep &sweep, const std::vector<FaultKind> &faults)
{
    const auto start = std::chrono::steady_clock::now();
    const Result r = runFaultSweep(sweep, faults);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::printf("fault sweep: %u of %u points in %lld ms\n", r.points, r.counted,
                static_cast<long long>(took.count()));
    return r;
}

}  // namespace ylib_testing
