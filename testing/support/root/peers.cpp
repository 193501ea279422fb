/*
 * Runs helper programs beside a test and talks to them through their standard output. The
 * constructor forks the program and returns only once it has printed a line starting with "ready".
 * From then on readSome moves bytes from the pipe into a buffer, takeLine cuts whole lines out of
 * it, and waitLine and pendingLines build on those two. Stopping goes through stopChild, which
 * signals, waits and collects the child. Two independent helpers look for other processes of the
 * same executable and split a URL's query.
 */
#include "testing/support/root/peers.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "testing/support/root/fixture.h"

namespace ylib_testing {

PeerProcess::PeerProcess(const std::vector<std::string> &argv)
{
    int fds[2];
    // Both ends close on exec; dup2 in the child makes a copy as descriptor 1 without that flag,
    // so the program inherits only its standard output.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw FixtureError("peer: pipe: " + std::string(std::strerror(errno)));
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    // execv needs a null pointer after the last argument. The pointers lead into argv's strings,
    // which outlive the call.
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(fds[1], 1);
        execv(args[0], args.data());
        _exit(127);
    }
    // While the parent kept a write end open, the pipe would never report end of file after the
    // program ended.
    close(fds[1]);
    out_ = fds[0];
    if (pid_ < 0)
        throw FixtureError("peer: fork failed");
    if (!waitLine("ready")) {
        // No destructor runs for an object whose constructor throws.
        stop();
        close(out_);
        throw FixtureError("peer " + argv[0] + " never said ready");
    }
}

PeerProcess::~PeerProcess()
{
    stop();
    if (out_ >= 0)
        close(out_);
}

std::string PeerProcess::stop(std::chrono::milliseconds grace)
{
    if (pid_ <= 0)
        return "";
    const pid_t pid = pid_;
    // Cleared before the wait, so a second stop(), such as the destructor's after an explicit one,
    // returns at once and never signals a pid that may have been reused.
    pid_ = -1;
    if (stopChild(pid, SIGTERM, grace))
        return "";
    return "peer " + std::to_string(pid) + " still ran " + std::to_string(grace.count()) +
           " ms after SIGTERM: killed";
}

// Returns true only when the child ended within the grace time. Otherwise SIGKILL follows, with up
// to 5 s more to collect it, and the result stays false.
bool stopChild(pid_t pid, int sig, std::chrono::milliseconds grace)
{
    // A pidfd turns the child's end into an event poll can wait for.
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    // Checks with waitpid before sleeping, so a child already gone is collected even with a limit
    // of zero. The deadline is fixed once, so early wake-ups do not lengthen the wait.
    const auto ended = [pid, fd](std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (true) {
            int status = 0;
            const pid_t got = waitpid(pid, &status, WNOHANG);
            if (got == pid || (got < 0 && errno != EINTR))
                return true; // collected, or not ours to collect
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            if (fd >= 0) {
                pollfd p{fd, POLLIN, 0};
                poll(&p, 1, static_cast<int>(left.count()));
            } else {
                // No pidfd (an old kernel): look again shortly, up to the limit.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    };
    kill(pid, sig);
    bool inTime = ended(grace);
    if (!inTime) {
        kill(pid, SIGKILL);
        ended(std::chrono::seconds(5));
    }
    if (fd >= 0)
        close(fd);
    return inTime;
}

bool PeerProcess::readSome(int timeoutMs)
{
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return false;
    char buf[4096];
    const ssize_t n = read(out_, buf, sizeof buf);
    // End of file and a read error count the same as a timeout: nothing more to add.
    if (n <= 0)
        return false;
    buffer_.append(buf, static_cast<std::size_t>(n));
    return true;
}

std::optional<std::string> PeerProcess::takeLine()
{
    // Text without a newline yet stays in the buffer until a later read completes it.
    const std::size_t nl = buffer_.find('\n');
    if (nl == std::string::npos)
        return std::nullopt;
    std::string line = buffer_.substr(0, nl);
    buffer_.erase(0, nl + 1);
    return line;
}

std::optional<std::string> PeerProcess::waitLine(const std::string &prefix,
                                                 std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Lines that do not match are dropped for good, so waits must follow the order in which
        // the peer prints.
        while (auto line = takeLine()) {
            if (line->compare(0, prefix.size(), prefix) == 0)
                return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A closed pipe ends the wait early, since readSome then fails without using up the time
        // left.
        if (left.count() <= 0 || !readSome(static_cast<int>(left.count())))
            return std::nullopt;
    }
}

std::vector<std::string> PeerProcess::pendingLines()
{
    // A zero timeout takes only what is already in the pipe; an unfinished last line is kept for
    // the next call.
    while (readSome(0)) {
    }
    std::vector<std::string> lines;
    while (auto line = takeLine())
        lines.push_back(*line);
    return lines;
}

bool noOtherProcessOfThisProgram(std::chrono::milliseconds timeout)
{
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        bool other = false;
        DIR *dir = opendir("/proc");
        if (dir == nullptr)
            return false;
        while (dirent *e = readdir(dir)) {
            // Entries that are not process numbers, such as "meminfo", give 0 and are skipped.
            const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
            if (pid <= 0 || pid == getpid())
                continue;
            char exe[4096] = {};
            const std::string link = std::string("/proc/") + e->d_name + "/exe";
            // Processes are matched by executable path, not name. One whose link cannot be read,
            // for instance because it just ended, does not count.
            if (readlink(link.c_str(), exe, sizeof exe - 1) > 0 && std::strcmp(exe, self) == 0)
                other = true;
        }
        closedir(dir);
        if (!other)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // A process's end has no event a bystander can wait on: look again
        // shortly, up to the limit.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Keeps order and duplicates: /p?a=1&b&a=x+y gives (a, 1), (b, empty), (a, "x y"). Without a
// question mark the list is empty.
std::vector<std::pair<std::string, std::string>> queryOf(const std::string &path)
{
    auto decode = [](const std::string &s) {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '+') {
                out += ' ';
            } else if (s[i] == '%' && i + 2 < s.size()) {
                // Two hex digits become one byte, so %2F gives a slash. A percent sign with fewer
                // than two characters after it is copied as it stands.
                out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += s[i];
            }
        }
        return out;
    };
    std::vector<std::pair<std::string, std::string>> params;
    const std::size_t q = path.find('?');
    if (q == std::string::npos)
        return params;
    std::size_t at = q + 1;
    // The bound includes the end of the string, so a trailing & yields one last pair with empty
    // name and value.
    while (at <= path.size()) {
        std::size_t amp = path.find('&', at);
        if (amp == std::string::npos)
            amp = path.size();
        const std::string item = path.substr(at, amp - at);
        const std::size_t eq = item.find('=');
        params.emplace_back(decode(item.substr(0, eq)),
                            eq == std::string::npos ? "" : decode(item.substr(eq + 1)));
        at = amp + 1;
    }
    return params;
}

} // namespace ylib_testing
