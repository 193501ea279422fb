/*
 * Prepares the files and programs an index test needs and plays the daemon on a Unix socket. The
 * daemon runs one thread that takes connections one after another: it reads a notice, stores it
 * under the mutex and then answers. A client that has its answer can therefore count on notices()
 * holding its notice. To stop, the destructor writes to a pipe that the thread polls beside the
 * listener, and joins before it closes the descriptors.
 */
#include "testing/support/standins/index_standins.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ylib_testing {

void writeSwitches(const std::vector<std::string> &onKeys)
{
    std::string conf = "maxdisks=\"4\"\n";
    for (const auto &key : onKeys)
        conf += key + "=\"yes\"\n";
    writeFile("/etc.defaults/zelkinfo.conf", conf);
}

StandinProgram indexer(int status)
{
    return StandinProgram("/usr/zelk/bin/zelkindex", "exit " + std::to_string(status) + "\n");
}

StandinProgram aclTool() { return StandinProgram("/usr/zelk/bin/zelkacltool", "exit 0\n"); }

void installSqlite()
{
    makeDir("/usr/zelk/bin");
    ::unlink("/usr/zelk/bin/sqlite3");
    // symlink() fails on a name that exists, so the unlink before it lets this function run more
    // than once.
    if (::symlink("/usr/bin/sqlite3", "/usr/zelk/bin/sqlite3") != 0)
        throw FixtureError("symlink /usr/zelk/bin/sqlite3: " + std::string(std::strerror(errno)));
    writeFile("/usr/zelk/etc.defaults/fileindex.sql",
              "CREATE TABLE file_index (path TEXT PRIMARY KEY, mtime INTEGER);\n"
              "CREATE TABLE index_state (name TEXT, value TEXT);\n");
}

IndexDaemon::IndexDaemon(Answer answer, int32_t status) : answer_(answer), status_(status)
{
    ::unlink("/tmp/fileindexd.sck");
    // A socket file left at the path would make bind() fail, hence the unlink first.
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, "/tmp/fileindexd.sck");
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(listen_, 8) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0)
        throw FixtureError("index daemon listener: " + std::string(std::strerror(errno)));
    // Started last, when the listener and the pipe are ready. Clients can connect as soon as the
    // constructor returns, since the kernel queues them.
    thread_ = std::thread([this] { serve(); });
}

IndexDaemon::~IndexDaemon()
{
    (void)!::write(stop_[1], "x", 1);
    // A thread in the middle of a connection finishes it first, so this waits until that client
    // has sent its bytes or closed.
    thread_.join();
    ::close(listen_);
    ::close(stop_[0]);
    ::close(stop_[1]);
    ::unlink("/tmp/fileindexd.sck");
}

std::vector<Notice> IndexDaemon::notices() const
{
    const std::lock_guard lock(mutex_);
    return notices_;
}

void IndexDaemon::serve()
{
    for (;;) {
        pollfd fds[2] = {{listen_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        // After EINTR both revents are still 0, so the loop simply polls again.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        // Checked before the listener: connections still queued at the stop get no answer.
        if (fds[1].revents != 0)
            return;
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        const int conn = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0)
            continue;
        unsigned char buf[600] = {};
        size_t got = 0;
        // A stream may deliver a notice in pieces. Fewer than 500 bytes end the loop only when the
        // client closes its sending side, and the larger buffer lets an overlong notice show in
        // the byte count.
        while (got < 500) {
            const ssize_t n = ::read(conn, buf + got, sizeof buf - got);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        Notice notice;
        notice.bytes = got;
        std::memcpy(&notice.op, buf, sizeof notice.op);
        // For the name "ab" the zero check covers bytes 6 to 499. Bytes that never arrived count
        // as zero because buf starts zeroed, so a test needs the byte count as well.
        notice.name = reinterpret_cast<const char *>(buf + 4);
        notice.restZero = true;
        for (size_t i = 4 + notice.name.size(); i < 500; ++i)
            notice.restZero = notice.restZero && buf[i] == 0;
        {
            const std::lock_guard lock(mutex_);
            notices_.push_back(notice);
        }
        // Short sends 2 of the 4 status bytes; None closes without sending any.
        if (answer_ == Answer::Status)
            (void)!::write(conn, &status_, sizeof status_);
        else if (answer_ == Answer::Short)
            (void)!::write(conn, &status_, 2);
        ::close(conn);
    }
}

} // namespace ylib_testing
