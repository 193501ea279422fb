// What the kill sweeps of the account changes share: the folders an
// account change may touch, what two sound runs of one may differ in, and
// how the system's own checkers read the result.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "testing/support/fixtures/old_tree.h"
#include "testing/support/sweeps/kill_sweep.h"

namespace ylib_testing {

// "/etc", "/usr/zelk/etc", "/var/services/homes" and "/tmp".
std::vector<std::string> folders();

// The state without what may differ between two sound runs: the database
// tables under /tmp (caches of the files, whose layout depends on when
// they were rebuilt), the hashes of passwords salted afresh in the shadow
// file, and the change stamps of the Samba password file.
State comparable(State state);

// "pwck -r" of passwd and shadow, "grpck -r" of the group file (without its
// index line, which grpck cannot read) and, with samba, "testparm -s" of the
// Samba configuration (a third of a second a run: only for changes that
// write it), each as its exit status and output.
std::vector<std::function<std::string()>> queries(bool samba);

// A sweep of the account change over the folders above, compared as
// above, followed by one ordinary user batch (a user "erin" created). The
// retry's status is not checked: killed after the account files, the retry
// finds the change made.
Sweep sweepOf(std::function<int()> change, bool samba);

// The sweep above of a change that clears what a stopped dump left,
// killed at its file removals too, with the given retry (empty: the change
// again), run as runTimed runs it.
Result runClearing(std::function<int()> change, std::function<int()> retry);

// Runs the sweep and prints how many points it killed at and its time.
Result runTimed(const Sweep &sweep);

}  // namespace ylib_testing
