// The test side of the stand-in library (testing/preload/): fault rules in,
// trace out, both through the control folder, which every process of the
// throw-away root shares, so a fault can hit a call made by a child program
// and the trace shows the calls of every process in the order they finished.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ylib_testing::standin {

// Fails a chosen call: the nth one (1 = the first; 0 = every one) of those
// that match, counted across all processes from the moment the rule is added.
struct Fault {
    std::string call;                     // "ioctl", "fcntl", "syscall", "settimeofday"
    std::string device = "*";             // the path the descriptor names; "*" for any
    std::optional<unsigned long> request; // request, command or call number; none for any
    unsigned nth = 1;
    int error = 0;                        // the errno the call fails with
};

void addFault(const Fault &fault);
void clearFaults();

// One emulated (or failed) call.
struct TraceEntry {
    std::string call;
    std::string device;    // "-" for calls without a descriptor
    unsigned long request = 0;
    std::string detail;    // what the emulation saw, "fault" for an injected failure
    long result = 0;
    int error = 0;         // errno when result is -1
};

std::vector<TraceEntry> trace();
void clearTrace();

// Whether the library is loaded into this process.
bool loaded();

} // namespace ylib_testing::standin
