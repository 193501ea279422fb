#include "testing/support/standins/standin_services.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "testing/preload/control.h"
#include "testing/support/root/fixture.h"

namespace ylib_testing {

namespace {

const std::string kBiosDir = std::string(ZELK_STANDIN_DIR) + "/bios";
const std::string kRcLog = std::string(ZELK_STANDIN_DIR) + "/rc.log";
const std::string kRcStatusDir = std::string(ZELK_STANDIN_DIR) + "/rc";
const std::string kDaemonDir = std::string(ZELK_STANDIN_DIR) + "/daemons";

// One file per value, holding the number in decimal and a newline. No value means no file, which
// is different from a file holding 0.
void setBiosValue(const std::string &name, std::optional<int> value)
{
    const std::string path = kBiosDir + "/" + name;
    if (value)
        writeFile(path, std::to_string(*value) + "\n");
    else
        ::unlink(path.c_str());
}

// Polls until the condition holds; false when it did not within a wide
// margin for a loaded machine.
bool pollUntil(const std::function<bool()> &condition)
{
    using namespace std::chrono_literals;
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(10ms))
        if (condition())
            return true;
    // One last look: the condition may have come true during the final sleep, or while a loaded
    // machine kept this thread waiting past the deadline.
    return condition();
}

// Makes one literal shell word, so nothing in the text is expanded. A single quote cannot stand
// inside single quotes, so it closes them, adds an escaped quote and opens them again: it's
// becomes 'it'\''s'.
std::string quotedLine(const std::string &text)
{
    std::string out = "'";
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

const std::vector<std::string> &rcScriptNames()
{
    static const std::vector<std::string> names = {
        "S04crond.sh",        "S10slapd.sh",         "S11nslcd.sh",       "S13zelkrelayd.sh",
        "S20pgsql.sh",        "S21mysql.sh",         "S23zelklogd.sh",    "S55cupsd.sh",
        "S56gcpd.sh",         "S66zelkindexd.sh",    "S77zelkmkthumbd.sh", "S78iscsitrg.sh",
        "S80samba.sh",        "S81atalk.sh",         "S82surveillance.sh", "S83nfsd.sh",
        "S84rsyncd.sh",       "S85zelknetbkpd.sh",   "S86zelkdms.sh",     "S88zelkmkflvd.sh",
        "S95sshd.sh",         "S97apache-sys.sh",    "S97apache-user.sh", "S97apache-webdav.sh",
        "S99avahi.sh",        "S99ftpd.sh",          "S99sftpd.sh",
    };
    return names;
}

// Each script logs "name action time" first, so even a run that is then killed is listed. It takes
// its status from the first file found of "<name>.<action>" and "<name>.*"; the star is quoted, so
// it is a literal file name and not a pattern. With only "S95sshd.sh.*" holding 1, both start and
// stop exit 1. Since the lookup happens at run time, setRcStatus may be called before or after
// this.
void installRcScripts(const std::vector<std::string> &names)
{
    makeDir(kRcStatusDir);
    for (const std::string &name : names.empty() ? rcScriptNames() : names) {
        std::string body = "printf '%s %s %s\\n' " + quotedLine(name) + " \"$1\" \"$(/bin/date +%s.%N)\" >> " +
                           quotedLine(kRcLog) + "\n";
        // The status file of the action, else the script's own, else 0.
        body += "__st=0\n"
                "for __f in " + quotedLine(kRcStatusDir + "/" + name) + ".\"$1\" " +
                quotedLine(kRcStatusDir + "/" + name) + ".'*'; do\n"
                "  if [ -f \"$__f\" ]; then IFS= read -r __st < \"$__f\" || :; break; fi\n"
                "done\n";
        // exec -a makes the sleep show winbindd as its first word. The child is bash until that
        // exec, so the script waits, up to 1000 turns of 0.01 s, for the 8 bytes of "winbindd" in
        // its cmdline. Its streams go to /dev/null; otherwise a caller reading the script's output
        // through a pipe would wait for the sleep to end. The process starts whatever status was
        // chosen.
        if (name == "S80samba.sh")
            // It is there by the time the script ends, as the real one is.
            body += "if [ \"$1\" = start ]; then\n"
                    "  /bin/bash -c 'exec -a winbindd /bin/sleep 100000' </dev/null >/dev/null 2>&1 &\n"
                    "  __w=$! __i=0\n"
                    "  while [ $__i -lt 1000 ] && [ \"$(/usr/bin/head -c 8 /proc/$__w/cmdline)\" != winbindd ]; do\n"
                    "    /bin/sleep 0.01; __i=$((__i + 1))\n"
                    "  done\n"
                    "fi\n";
        // The script kills itself, so its caller sees death by a signal and not an exit code.
        body += "[ \"$__st\" = killed ] && /bin/kill -9 $$\n"
                "exit \"$__st\"\n";
        StandinProgram(std::string("/usr/zelk/etc/rc.d/") + name, body);
    }
}

// A status for a named action wins over "*" in whichever order they are set: with "*" at 1 and
// "start" at 0, start exits 0 and stop exits 1.
void setRcStatus(const std::string &name, const std::string &action, std::optional<int> status)
{
    writeFile(kRcStatusDir + "/" + name + "." + action, status ? std::to_string(*status) + "\n" : "killed\n");
}

void installBackupRcScripts(int exitStatus)
{
    const std::vector<std::string> names = {"S84rsyncd.sh", "S85zelknetbkpd.sh", "S95sshd.sh"};
    installRcScripts(names);
    for (const std::string &name : names)
        setRcStatus(name, "*", exitStatus);
}

void installExportfs() { StandinProgram("/usr/sbin/exportfs", "exit 0\n"); }

void installPppoeCommands(int startStatus)
{
    StandinProgram("/usr/sbin/adsl-start", "exit " + std::to_string(startStatus) + "\n");
    StandinProgram("/usr/sbin/adsl-stop", "exit 0\n");
}

void installSshdUtils() { StandinProgram("/usr/zelk/bin/zelksshdutils", "exit 0\n"); }

DaemonStandin::DaemonStandin(DaemonName name)
{
    // The kernel names a process after the file it runs: a link of that
    // name to the stand-in gives the daemon its name, and its first word is
    // free to be what the command line should show.
    makeDir(kDaemonDir);
    const std::string link = kDaemonDir + "/" + name.name;
    ::unlink(link.c_str());
    if (::symlink(YLIB_DAEMON_STANDIN, link.c_str()) != 0)
        throw FixtureError("link for the daemon stand-in " + name.name);
    const std::string argv0 = name.argv0.empty() ? name.name : name.argv0;

    // Tells the parent when the daemon is ready. Both ends close on exec, but the copy dup2 puts
    // at descriptor 3 stays open for the program to write its byte to. If exec fails, the child's
    // ends close and the parent reads end of file.
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        throw FixtureError("pipe for the daemon stand-in");
    // The counter keeps the signal files of several daemons in one test process apart, even under
    // the same name.
    static unsigned serial = 0;
    signalFile_ = kDaemonDir + "/" + std::to_string(::getpid()) + "." + std::to_string(++serial) + ".signals";
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw FixtureError("fork of the daemon stand-in");
    if (pid == 0) {
        ::setpgid(0, 0);
        const int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        ::dup2(ready[1], 3);
        const char *argv[] = {argv0.c_str(), "--", signalFile_.c_str(), name.pidFile.c_str(), nullptr};
        ::execv(link.c_str(), const_cast<char *const *>(argv));
        ::_exit(127);
    }
    ::close(ready[1]);
    char byte;
    // The parent's own write end has to be closed by now, or a child that died without a byte
    // would leave this read waiting for good.
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    pid_ = pid;
    if (!started)
        throw FixtureError("the daemon stand-in " + name.name + " did not start");
}

// The negative pid reaches the whole process group, which the child made its own with setpgid
// before exec. The wait is skipped when alive() has already collected the child.
DaemonStandin::~DaemonStandin()
{
    if (pid_ <= 0)
        return;
    ::kill(-pid_, SIGKILL);
    if (!ended_)
        ::waitpid(pid_, nullptr, 0);
}

// An ended child keeps its pid until it is waited for, so waitpid and not a probe with kill tells
// the truth. ended_ remembers the result, as a child can be collected only once.
bool DaemonStandin::alive()
{
    if (!ended_ && ::waitpid(pid_, nullptr, WNOHANG) == pid_)
        ended_ = true;
    return !ended_;
}

bool DaemonStandin::waitGone()
{
    return pollUntil([this] { return !alive(); });
}

// Looks at the whole record, so a signal that came before the call counts and returns at once.
bool DaemonStandin::waitFor(int sig) const
{
    return pollUntil([this, sig] {
        for (int got : signals())
            if (got == sig)
                return true;
        return false;
    });
}

std::vector<int> DaemonStandin::signals() const
{
    std::vector<int> got;
    if (::access(signalFile_.c_str(), F_OK) != 0)
        return got;
    std::istringstream lines(readFile(signalFile_));
    for (int sig; lines >> sig;)
        got.push_back(sig);
    return got;
}

// Markers are counted, not just looked for, so a second call is not satisfied by the marker of the
// first. With HUP, USR1 on record and USR1 as marker, it waits for a second USR1 and returns HUP
// alone. Code under test must not use the marker signal itself, as every one is left out.
std::vector<int> DaemonStandin::settledSignals(int marker)
{
    const auto markers = [this, marker] {
        int n = 0;
        for (int sig : signals())
            n += sig == marker;
        return n;
    };
    const int before = markers();
    if (::kill(pid_, marker) != 0)
        throw FixtureError("the daemon stand-in is gone");
    pollUntil([&] { return markers() > before; });
    std::vector<int> got;
    for (int sig : signals())
        if (sig != marker)
            got.push_back(sig);
    return got;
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

std::vector<std::string> rcRuns()
{
    std::vector<std::string> runs;
    for (const RcCall &call : rcCalls())
        runs.push_back(call.script + " " + call.action);
    return runs;
}

// A call without arguments still gives an empty line, so the size equals the number of calls. One
// argument "a b" looks the same as two arguments, a and b.
std::vector<std::string> callArgLines(const std::string &program)
{
    std::vector<std::string> lines;
    for (const ProgramCall &call : recordedCalls()) {
        if (call.program != program)
            continue;
        std::string line;
        for (const std::string &arg : call.args)
            line += (line.empty() ? "" : " ") + arg;
        lines.push_back(line);
    }
    return lines;
}

void clearRcCalls() { ::unlink(kRcLog.c_str()); }

// Afterwards each rc script exits 0 until a status is set again. The folder is made anew because
// setRcStatus writes into it.
void clearRcStatuses()
{
    // In this process: tables clear the statuses once per row.
    std::error_code failed;
    std::filesystem::remove_all(kRcStatusDir, failed);
    if (failed)
        throw FixtureError("cannot clear " + kRcStatusDir);
    makeDir(kRcStatusDir);
}

void installNmbLookup(const std::vector<std::string> &answerLines)
{
    std::string body;
    for (const std::string &line : answerLines)
        body += "printf '%s\\n' " + quotedLine(line) + "\n";
    StandinProgram("/usr/zelk/bin/nmblookup", body + "exit 0\n");
}

// The shell allows no empty branch, so the ":" keeps the script valid when either list is empty.
void installNmbLookup(const std::vector<std::string> &answerLines,
                      const std::vector<std::string> &statusLines)
{
    auto printing = [](const std::vector<std::string> &lines) {
        std::string text;
        for (const std::string &line : lines)
            text += "    printf '%s\\n' " + quotedLine(line) + "\n";
        return text;
    };
    StandinProgram("/usr/zelk/bin/nmblookup", "if [ \"$1\" = -A ]; then\n" + printing(statusLines) +
                                                  "    :\nelse\n" + printing(answerLines) +
                                                  "    :\nfi\nexit 0\n");
}

QlamdStandin::QlamdStandin() : daemon_({"qlamd", "", "/var/run/qlamd.pid"}) {}

} // namespace ylib_testing
