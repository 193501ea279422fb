/*
 * Runs an operation in a forked child that reports through a pipe, and compares a test's paths
 * with the shared list in both directions.
 */
#include "testing/support/sweeps/shared_path_cases.h"

#include <algorithm>
#include <csignal>
#include <iterator>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/shared_paths.h"
#include "ylib_error.h"

namespace ylib_testing {

ChildEnd endsWithin(const std::function<long()> &operation, std::chrono::milliseconds deadline)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        ChildEnd end{true, operation(), 0};
        // Read here because the operation's error code is set in the child's memory, which the
        // parent does not see.
        end.code = YLIBCErrorGetCode();
        const bool sent = write(out[1], &end, sizeof end) == static_cast<ssize_t>(sizeof end);
        _exit(sent ? 0 : 1);
    }
    // With the parent's copy closed, a child that dies without writing gives end of file at once
    // instead of using up the deadline.
    close(out[1]);
    ChildEnd end{};
    if (pid < 0) {
        close(out[0]);
        return end;
    }
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(deadline.count())) != 1 ||
        read(out[0], &end, sizeof end) != static_cast<ssize_t>(sizeof end)) {
        end = {};
        // The child is not reaped before waitpid, so pid still names it even if it has already
        // exited.
        kill(pid, SIGKILL);
    }
    close(out[0]);
    waitpid(pid, nullptr, 0);
    return end;
}

std::vector<std::string> untestedSharedPaths(std::string_view module,
                                             const std::vector<std::string> &tested)
{
    std::vector<std::string> missing;
    for (const auto &row : ylib::shared::kSharedPaths) {
        if (row.module == module &&
            std::find(tested.begin(), tested.end(), row.path) == tested.end())
            missing.emplace_back(row.path);
    }
    return missing;
}

std::vector<std::string> notListedOnce(std::string_view module,
                                       const std::vector<std::string> &tested)
{
    std::vector<std::string> stray;
    for (const std::string &path : tested) {
        // A path missing from the module's rows counts 0 and one listed twice counts 2; both are
        // stray.
        const auto times = std::count_if(
            std::begin(ylib::shared::kSharedPaths), std::end(ylib::shared::kSharedPaths),
            [&](const auto &row) { return row.module == module && row.path == path; });
        if (times != 1)
            stray.push_back(path);
    }
    return stray;
}

}  // namespace ylib_testing
