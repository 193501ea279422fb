// What the domain look-ups share: running the Samba tools with separate
// arguments and their output into a file by descriptor, the controller
// entries of a server list, the environment the tools get, and the pid
// file that keeps one list builder of each kind running.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace zelk::wins {

// The entries of a "," separated server list that name one controller:
// entries holding "*" (any controller) and empty ones are left out, each
// is cut at its first ":" (a port) and at a line end.
std::vector<std::string> ServerEntries(std::string_view list);

// The environment of a Samba tool: PATH when the caller has one, and
// PASSWD_FD=0 when the tool reads the password from its standard input.
class ToolEnvironment {
public:
    explicit ToolEnvironment(bool passwordOnStdin);
    const char *const *Get() const { return ptrs_.data(); }

private:
    std::vector<std::string> items_;
    std::vector<const char *> ptrs_;
};

// Runs argv[0] with argv and exactly envp, the secret (or nullptr) as its
// whole standard input, its standard output into the file at path (created
// 0644 or emptied, never through a symbolic link, synced after the run) and
// its errors discarded. The exit status 0-255 (255: not runnable); -1 when
// the file cannot be opened or the run failed. *pcbOut (when given) gets
// the output's size.
int RunIntoFile(const char *const argv[], const char *const envp[], const char *secret,
                const char *path, off_t *pcbOut = nullptr);

// The list being built by process pid: "<list>.tmp.<pid>".
std::string DomainListTemp(int kind, pid_t pid);
const char *DomainListPath(int kind);
const char *DomainListPidFile(int kind);

// Whether the pid file names a process that still runs. A file naming no
// live process, or anything but a regular file, is stale and is removed.
bool BuilderRunning(const char *pidFile);

enum class PidClaim { Claimed, Taken, Failed };
// Creates the pid file (O_CREAT|O_EXCL|O_NOFOLLOW) holding this process's
// pid: Taken when another builder created it first.
PidClaim ClaimPidFile(const char *pidFile);
// Removes the pid file when it still names this process.
void ReleasePidFile(const char *pidFile);

// The log lines of one database's domain refresh ("%s:%d " and the values
// the line names are filled in).
struct RefreshLogs {
    const char *oldKept;        // the build failed, the old list stays
    const char *failed;         // the build failed and there is no list
    const char *notReady;       // no list (its path)
    const char *rebuildFailed;  // code, file, line
    const char *done;
};

// Refreshes the domain list of the kind when forced or not fresh, then
// rebuilds the database when forced or listChanged() says 1 (it gives 0
// unchanged, -1 on failure). Runs on in the list builder's child as in the
// caller. 1 rebuilt; 0 nothing to do or the old list kept; -1.
int DomainDbRefresh(int force, int kind, const std::function<int()> &listChanged,
                    int (*rebuild)(), const RefreshLogs &logs);

}  // namespace zelk::wins
