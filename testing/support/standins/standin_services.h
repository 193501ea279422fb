// Stand-ins for the system services' neighbours: the BIOS device (testing/
// preload/zelkbios.c), the rc scripts of every service, daemons known by
// name or pid file that record the signals they get, the system-control
// daemon, the NetBIOS name tool and the export and secure-shell tools.
#pragma once

#include <csignal>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ylib_testing {

// "/dev/zelkbios" as a regular file; every value absent (requests fail).
void addBiosDevice();
// The value the feature request reports for an id; nullopt: the request fails.
void setBiosFeature(int id, std::optional<int> value);
// The share-map word; nullopt: the request fails.
void setBiosShareMap(std::optional<int> value);

// One rc-script stand-in under "/usr/zelk/etc/rc.d" for each of these names
// (all rc names the services use when empty). Each records its action and
// the time (rcCalls) and its call (recordedCalls), then exits with the
// status setRcStatus chose; "S80samba.sh start" also leaves a process named
// winbindd running, as the real service starts one.
void installRcScripts(const std::vector<std::string> &names = {});
// Every rc name the services use.
const std::vector<std::string> &rcScriptNames();
// The exit status of a script for an action ("*": every action without a
// status of its own); nullopt: the script is killed by SIGKILL instead.
void setRcStatus(const std::string &name, const std::string &action, std::optional<int> status);

// The rc scripts "S84rsyncd.sh", "S85zelknetbkpd.sh" and "S95sshd.sh", each
// exiting with this status.
void installBackupRcScripts(int exitStatus = 0);
struct RcCall {
    std::string script; // file name, "S84rsyncd.sh"
    std::string action;
    double seconds = 0; // CLOCK_REALTIME when it ran
};
std::vector<RcCall> rcCalls();
// The runs as "script action", in order.
std::vector<std::string> rcRuns();
// Forgets the rc-script runs so far, and the statuses setRcStatus chose.
void clearRcCalls();
void clearRcStatuses();

// "/usr/zelk/bin/nmblookup" printing these lines (such as "127.0.0.1 dc1<00>")
// whatever it is asked; its calls are recorded as every stand-in program's.
void installNmbLookup(const std::vector<std::string> &answerLines);
// The same, printing statusLines instead when asked for an address's node
// status ("-A <address>"), as "\tNAS1            <00> -  B <ACTIVE>".
void installNmbLookup(const std::vector<std::string> &answerLines,
                      const std::vector<std::string> &statusLines);

// "/usr/sbin/exportfs" (the real one changes the kernel's export table) and
// "/usr/zelk/bin/zelksshdutils", recording their calls and exiting 0.
void installExportfs();
// The arguments of each call of a stand-in program, joined by blanks.
std::vector<std::string> callArgLines(const std::string &program);
void installSshdUtils();

// "/usr/sbin/adsl-start" exiting with this status and "/usr/sbin/adsl-stop"
// exiting 0, each recording its calls.
void installPppoeCommands(int startStatus = 0);

// What a daemon stand-in answers to.
struct DaemonName {
    std::string name;    // the kernel's process name (at most 15 bytes)
    std::string argv0;   // its command line's first word; name when empty
    std::string pidFile; // written with its pid once it is ready; "" none
};

// A daemon (testing/daemon_standin.c run under the name, in a process group
// of its own) that records every signal it gets; SIGTERM also ends it,
// SIGKILL ends it unrecorded. Killed when the object goes.
class DaemonStandin {
public:
    explicit DaemonStandin(DaemonName name);
    ~DaemonStandin();
    DaemonStandin(const DaemonStandin &) = delete;
    DaemonStandin &operator=(const DaemonStandin &) = delete;
    pid_t pid() const { return pid_; }
    // Whether it still runs (an ended one is collected here).
    bool alive();
    // Waits until it has ended; false when it still ran after a few seconds.
    bool waitGone();
    // Waits until it has recorded signal sig; false when it did not come.
    bool waitFor(int sig) const;
    // The signals recorded so far, in order.
    std::vector<int> signals() const;
    // Every signal sent to it before this call, once recorded: it sends
    // itself a marker (SIGUSR1 unless another is given) and waits for it
    // (the marker is not listed).
    std::vector<int> settledSignals(int marker = SIGUSR1);

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    std::string signalFile_;
};

// The system-control daemon: a daemon stand-in named qlamd whose pid is in
// "/var/run/qlamd.pid".
class QlamdStandin {
public:
    QlamdStandin();
    pid_t pid() const { return daemon_.pid(); }
    std::vector<int> signals() const { return daemon_.signals(); }
    bool waitFor(int sig) const { return daemon_.waitFor(sig); }
    // Every signal sent to it before this call. The marker is a real-time
    // signal: those are taken after every pending ordinary one, so signals
    // 10 and 12 sent before it are all listed.
    std::vector<int> settledSignals() { return daemon_.settledSignals(SIGRTMIN + 3); }

private:
    DaemonStandin daemon_;
};

} // namespace ylib_testing
