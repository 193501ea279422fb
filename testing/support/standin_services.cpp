/*
 * Puts replacements for system services in place and lets a test read what was asked of them: BIOS
 * values as files, shell scripts for rc services and nmblookup, and a forked process in the
 * daemon's place. The rc scripts and the process append to log files, which rcCalls and signals
 * read in full on each call. A log that does not exist yet means that nothing has happened, not an
 * error.
 */
#include "testing/support/standin_services.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "testing/preload/control.h"
#include "testing/support/fixture.h"

namespace ylib_testing::standin {

namespace {

const std::string kBiosDir = std::string(ZELK_STANDIN_DIR) + "/bios";
const std::string kRcLog = std::string(ZELK_STANDIN_DIR) + "/rc.log";
const std::string kQlamdSignals = std::string(ZELK_STANDIN_DIR) + "/qlamd.signals";

void setBiosValue(const std::string &name, std::optional<int> value)
{
    const std::string path = kBiosDir + "/" + name;
    if (value)
        writeFile(path, std::to_string(*value) + "\n");
    else
        ::unlink(path.c_str());
}

std::string quotedLine(const std::string &text)
{
    std::string out = "'";
    // A single quote cannot stand inside single quotes, so each one closes the string, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'.
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

void addBiosDevice()
{
    writeFile("/dev/zelkbios", "", 0600);
    makeDir(kBiosDir);
}

void setBiosFeature(int id, std::optional<int> value)
{
    setBiosValue("feature." + std::to_string(id), value);
}

void setBiosShareMap(std::optional<int> value) { setBiosValue("sharemap", value); }

void installBackupRcScripts(int exitStatus)
{
    for (const char *name : {"S84rsyncd.sh", "S85zelknetbkpd.sh", "S95sshd.sh"})
        StandinProgram(std::string("/usr/zelk/etc/rc.d/") + name,
                       "printf '%s %s %s\\n' " + quotedLine(name) + " \"$1\" \"$(/bin/date +%s.%N)\" >> " +
                           quotedLine(kRcLog) + "\nexit " + std::to_string(exitStatus) + "\n");
}

std::vector<RcCall> rcCalls()
{
    std::vector<RcCall> calls;
    if (::access(kRcLog.c_str(), F_OK) != 0)
        return calls;
    std::istringstream lines(readFile(kRcLog));
    for (RcCall call; lines >> call.script >> call.action >> call.seconds;)
        calls.push_back(call);
    return calls;
}

void installNmbLookup(const std::vector<std::string> &answerLines)
{
    std::string body;
    for (const std::string &line : answerLines)
        body += "printf '%s\\n' " + quotedLine(line) + "\n";
    StandinProgram("/usr/zelk/bin/nmblookup", body + "exit 0\n");
}

// The child reports through the pipe once its signals are blocked, and the pid file is written
// only after that, so a signal sent by way of the pid file cannot arrive before the child is able
// to record it.
QlamdStandin::QlamdStandin()
{
    ::unlink(kQlamdSignals.c_str());
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        throw FixtureError("pipe for the control-daemon stand-in");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw FixtureError("fork of the control-daemon stand-in");
    if (pid == 0) {
        // Every signal that can be waited for is taken by sigwaitinfo, so
        // none ends the stand-in; only SIGKILL from the owner does.
        ::setpgid(0, 0);
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, nullptr);
        (void)!::write(ready[1], "1", 1);
        for (;;) {
            // Takes one pending signal at a time. A standard signal raised again while still
            // pending is merged with the first, so the record can hold fewer lines than signals
            // were sent.
            const int sig = sigwaitinfo(&all, nullptr);
            if (sig <= 0)
                continue;
            char line[16];
            const int n = std::snprintf(line, sizeof line, "%d\n", sig);
            const int fd = ::open(kQlamdSignals.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) {
                (void)!::write(fd, line, static_cast<size_t>(n));
                ::close(fd);
            }
        }
    }
    ::close(ready[1]);
    // The parent's write end is closed by now, so if the child dies early the read returns 0
    // instead of blocking forever.
    char byte;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    pid_ = pid;
    if (!started)
        throw FixtureError("the control-daemon stand-in did not start");
    writeFile("/var/run/qlamd.pid", std::to_string(pid) + "\n");
}

// SIGKILL cannot be blocked, so it ends the child despite its full mask, and waitpid then reaps
// it.
QlamdStandin::~QlamdStandin()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::vector<int> QlamdStandin::signals() const
{
    std::vector<int> got;
    if (::access(kQlamdSignals.c_str(), F_OK) != 0)
        return got;
    std::istringstream lines(readFile(kQlamdSignals));
    for (int sig; lines >> sig;)
        got.push_back(sig);
    return got;
}

// Polls the whole record about every 10 ms for up to 10 s, so a signal that came before the call
// counts too, and a second wait for the same number returns at once.
bool QlamdStandin::waitFor(int sig) const
{
    using namespace std::chrono_literals;
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(10ms))
        for (int got : signals())
            if (got == sig)
                return true;
    return false;
}

} // namespace ylib_testing::standin
