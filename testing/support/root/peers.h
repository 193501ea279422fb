// Peers that the notification tests talk to, each a program of its own
// listening on loopback in the test's own network namespace: it prints
// "ready" once it listens and then one line per thing it saw, which the test
// waits for with a time limit.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ylib_testing {

class PeerProcess {
public:
    // Starts argv (argv[0] a path) with its standard output on a pipe and
    // waits for its "ready" line; throws FixtureError when it does not come.
    explicit PeerProcess(const std::vector<std::string> &argv);
    // Ends the peer as stop() does, when that was not done.
    ~PeerProcess();
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    // The next line of the peer that begins with prefix (lines before it are
    // passed over); none when none came in time.
    std::optional<std::string> waitLine(const std::string &prefix,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Every line that is already in, without waiting.
    std::vector<std::string> pendingLines();
    pid_t pid() const { return pid_; }
    // Ends the peer (SIGTERM) and collects it: "" when it ended within the
    // grace, else why not (it was killed then). A case checks it, so a peer
    // that does not stop fails the case instead of holding up the suite.
    std::string stop(std::chrono::milliseconds grace = std::chrono::seconds(10));

private:
    bool readSome(int timeoutMs);
    std::optional<std::string> takeLine();

    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

// Ends a child of this process: sig, then up to grace for it to end; one
// still running then is killed (SIGKILL) and waited for a few seconds more,
// past which it is left to die with the throw-away root. true when it ended
// within the grace.
bool stopChild(pid_t pid, int sig, std::chrono::milliseconds grace);

// Waits until no process runs this test program's executable but the test
// itself (a detached sender has ended); false when one is still there.
bool noOtherProcessOfThisProgram(std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The query parameters of a request path ("/send?a=1&b=2"), each value
// form-decoded ("+" a blank, "%XX" a byte), in their order.
std::vector<std::pair<std::string, std::string>> queryOf(const std::string &path);

} // namespace ylib_testing
