// What the kill sweep and the fault sweep share of a run: one change in a
// keeper of its own, the state it ends in, and the points a sweep takes.
// Built in kill_sweep.cpp, where the kill sweep's own run lives.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "testing/support/sweeps/kill_sweep.h"

namespace ylib_testing::sweep_parts {

// Runs fn as the kill sweep runs a change (a child of its own below a
// keeper, bounded in time, its programs stopped when it ends): its status,
// 128 + N when signal N ended it.
int runChange(const std::function<int()> &fn, const std::string &program);

// The real path of the sweep's program, "" when it has none.
std::string programOf(const Sweep &sweep);

// What one run leaves: the queries' answers and the folders as compared.
// `now` gets the folders as they are, for the next set-back.
struct Ending {
    State files;
    std::vector<std::string> answers;
};
Ending endingOf(const Sweep &sweep, State &now);
std::string differences(const Ending &want, const Ending &got);

// The points among count to take: every one, or as many as the sweep's
// spread and this build allow, the first and the last included.
std::vector<unsigned> spread(unsigned count, unsigned maxPoints);

}  // namespace ylib_testing::sweep_parts
