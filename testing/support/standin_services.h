// Stand-ins for the system services' neighbours: the BIOS device (testing/
// preload/zelkbios.c), the rc scripts of the backup services, the
// system-control daemon and the NetBIOS name tool.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ylib_testing::standin {

// "/dev/zelkbios" as a regular file; every value absent (requests fail).
void addBiosDevice();
// The value the feature request reports for an id; nullopt: the request fails.
void setBiosFeature(int id, std::optional<int> value);
// The share-map word; nullopt: the request fails.
void setBiosShareMap(std::optional<int> value);

// The rc scripts "S84rsyncd.sh", "S85zelknetbkpd.sh" and "S95sshd.sh" under
// "/usr/zelk/etc/rc.d", each recording its action and the time and exiting
// with this status.
void installBackupRcScripts(int exitStatus = 0);
struct RcCall {
    std::string script; // file name, "S84rsyncd.sh"
    std::string action;
    double seconds = 0; // CLOCK_REALTIME when it ran
};
std::vector<RcCall> rcCalls();

// "/usr/zelk/bin/nmblookup" printing these lines (such as "127.0.0.1 dc1<00>")
// whatever it is asked; its calls are recorded as every stand-in program's.
void installNmbLookup(const std::vector<std::string> &answerLines);

// A daemon that writes its pid into "/var/run/qlamd.pid" and records each
// signal it gets (one number a line) until the object goes.
class QlamdStandin {
public:
    QlamdStandin();
    ~QlamdStandin();
    QlamdStandin(const QlamdStandin &) = delete;
    QlamdStandin &operator=(const QlamdStandin &) = delete;
    pid_t pid() const { return pid_; }
    // The signals received so far, in order.
    std::vector<int> signals() const;
    // Waits until the daemon has recorded signal sig; false when it did not
    // come in a few seconds.
    bool waitFor(int sig) const;

private:
    pid_t pid_ = -1;
};

} // namespace ylib_testing::standin
