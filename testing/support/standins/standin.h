// The test side of the stand-in library (testing/preload/): fault rules in,
// trace out, both through the control folder, which every process of the
// throw-away root shares, so a fault can hit a call made by a child program
// and the trace shows the calls of every process in the order they finished.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ylib_testing {

// A call on a fault's device after whose first occurrence the fault starts
// counting (the erase before a read-back).
struct FaultArming {
    std::string call;
    std::optional<unsigned long> request; // none for any
};

// Fails a chosen call: the nth one (1 = the first; 0 = every one) of those
// that match, counted across all processes from the moment the rule is added
// (or is armed).
struct Fault {
    std::string call;                     // "ioctl", "fcntl", "syscall", "settimeofday";
                                          // "read", "write" of an emulated device
                                          // ("write" also of a regular file its path
                                          // names, or of any with `own`: write() and
                                          // a stream's flush); "fsync" (and fdatasync)
                                          // of the file or folder its path names;
                                          // "rename", "mkdir", "chown", "unlink" of a path
                                          // (the device field); "link" to a new name
                                          // (the device field);
                                          // "start" of a program by the starter
                                          // (the device field), whom a kill stops
    std::string device = "*";             // the path the descriptor names; "*" for any,
                                          // "PREFIX*" for every path that begins so
    std::optional<unsigned long> request; // request, command or call number; none for any
    unsigned nth = 1;
    int error = 0;                        // the errno the call fails with; -N: the
                                          // calling process gets signal N there (and
                                          // inside a kill sweep's run, the whole run)
    std::optional<FaultArming> after;     // none: counts from the start
    // Only calls of the helper programs of a kill sweep's run count (every
    // process below the change's own), and a kill stops the caller alone,
    // as a helper that crashed there; the change goes on.
    bool helpers = false;
    // Only calls of the change of a sweep's run itself count (its process,
    // or the process of its program).
    bool own = false;
};

void addFault(const Fault &fault);
void clearFaults();
// After a control file the library keeps a copy of changed (the fault
// rules, the refused opens, an emulated array's or disk's files): raises
// the generation, so every process drops its copies at its next call.
// Every writer of those files calls it once the file is in place.
void controlChanged();
// The calls the rule (0 = the first added) has counted so far; a rule
// whose nth call came has counted at least nth, even when it killed.
unsigned long faultCalls(std::size_t rule);
// Where kill rules stopped processes since the rules were last cleared:
// "<call> <device>" per kill, in order.
std::vector<std::string> kills();
// The calls failing rules failed since the rules were last cleared:
// "<call> <device> <errno>" per failure, in order.
std::vector<std::string> failures();

// One emulated (or failed) call.
struct TraceEntry {
    std::string call;
    std::string device;    // "-" for calls without a descriptor
    unsigned long request = 0;
    std::string detail;    // what the emulation saw, "fault" for an injected failure
    long result = 0;
    int error = 0;         // errno when result is -1
};

// The trace's whole lines, as written; what a writer killed in the middle
// of its line left of it is not one.
std::vector<std::string> traceLines();
std::vector<TraceEntry> trace();
void clearTrace();

// While on, every fsync of a folder ("fsync", device the folder, detail
// "folder") and every rename ("rename", device the old name, detail
// "to=<new name>") is traced as well, in every process of the root.
void traceSyncs(bool on);

// Whether the trace shows target put in place by a rename that succeeded
// and its folder synced after that rename, before any later rename into
// the same folder (whose own sync would hide a missing one).
bool folderSyncedAfterRename(const std::vector<TraceEntry> &entries, const std::string &target);

// Whether the library is loaded into this process.
bool loaded();

} // namespace ylib_testing
