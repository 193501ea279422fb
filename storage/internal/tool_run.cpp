#include "storage/internal/tool_run.h"

#include <cerrno>
#include <sys/socket.h>

#include "core/internal/child.h"
#include "core/internal/fd.h"
#include "core/internal/spawn.h"
#include "ylib_proc.h"

namespace ylib::tool {

int Run(const std::vector<std::string> &argv)
{
    if (argv.empty())
        return -1;
    child::Argv args;
    for (const std::string &a : argv)
        args.Push(a);
    return YLIBCProcExecArgv(argv[0].c_str(), args.Get(), 1);
}

int RunWithInput(const std::vector<std::string> &argv, std::string_view input)
{
    if (argv.empty())
        return -1;
    // A socket rather than a pipe: send() with MSG_NOSIGNAL, so a program
    // that exits before reading everything cannot end us with SIGPIPE.
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    UniqueFd ours(pair[0]);
    UniqueFd theirs(pair[1]);
    ::shutdown(theirs.Get(), SHUT_WR);
    child::Argv args;
    for (const std::string &a : argv)
        args.Push(a);
    child::SigchldGuard guard;
    spawn::Setup setup;
    setup.in = theirs.Get();
    spawn::Child run(argv[0].c_str(), args.Get(), setup);
    theirs.Reset();
    if (run.State() == spawn::Child::Start::NoProcess)
        return -1;
    size_t sent = 0;
    while (sent < input.size()) {
        const ssize_t n = ::send(ours.Get(), input.data() + sent, input.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        sent += static_cast<size_t>(n);
    }
    ours.Reset();
    const int rc = run.WaitResult(-1);
    return rc;
}

bool IsVolumeName(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || name.front() == '-')
        return false;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '+' || c == '.';
        if (!plain)
            return false;
    }
    return true;
}

bool IsDevicePath(std::string_view path)
{
    constexpr std::string_view prefix = "/dev/";
    if (path.substr(0, prefix.size()) != prefix)
        return false;
    std::string_view rest = path.substr(prefix.size());
    if (rest.empty())
        return false;
    while (true) {
        const std::size_t slash = rest.find('/');
        if (!IsVolumeName(rest.substr(0, slash)))
            return false;
        if (slash == std::string_view::npos)
            return true;
        rest = rest.substr(slash + 1);
    }
}

std::string_view TrimBlanks(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

} // namespace ylib::tool
