// A change with one of its own writes, syncs or renames failing, at every
// such point in turn, as a full disk or an I/O error would fail it. Used as
// the kill sweep is (the same Sweep; its `kinds` and `kill` are not used):
// the sweep runs the change once unbroken, counting the calls the change's
// own process makes of each kind (through the stand-in's fault rules of
// the change's own calls); then, for each point, it sets the compared
// folders back, fails that call, and asks:
//  - a change that reports success (status 0) has made the whole change:
//    its folders and queries are those the unbroken change left;
//  - a change that reports failure set the error state (status
//    kFailedSilently says it did not);
//  - either way, the retry and the follow-up end as the unbroken run did.
// A point whose rule never fired is a difference too: the sweep never
// passes without its faults.
#pragma once

#include <string>
#include <vector>

#include "testing/support/sweeps/kill_sweep.h"

namespace ylib_testing {

// One kind of fault point: the calls one rule counts and the errno they
// fail with.
struct FaultKind {
    std::string call;          // "write" (write() of a regular file, or a stream's
                               // flush), "fsync" (fsync, fdatasync of a file or
                               // folder), "rename" (rename, renameat, renameat2)
    int error = 0;
    std::string device = "*";  // the path the call names; "*" for any
};

// A write failing with ENOSPC, an fsync with EIO, a rename with EIO.
std::vector<FaultKind> defaultFaults();

// The status an operation returns for a failure whose error state is not
// set (see reported()).
inline constexpr int kFailedSilently = 3;

// What an operation run by the sweep returns for its result: 0 for
// success, 1 for a failure with the error state set, kFailedSilently for
// one without.
int reported(bool succeeded);

Result runFaultSweep(const Sweep &sweep, const std::vector<FaultKind> &faults = defaultFaults());

// Runs the sweep and prints how many points it failed and its time.
Result runFaultSweepTimed(const Sweep &sweep,
                          const std::vector<FaultKind> &faults = defaultFaults());

}  // namespace ylib_testing
