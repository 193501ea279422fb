#include "testing/support/compare/progress_records.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/support/root/fixture.h"

namespace ylib_testing {

ProgressRecords::ProgressRecords(std::string path) : path_(std::move(path))
{
    ::unlink(path_.c_str());
    if (::mkfifo(path_.c_str(), 0644) != 0)
        throw FixtureError("mkfifo " + path_);
    // Opened for reading without waiting for a writer; a writer then never
    // waits for us either.
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0 || ::pipe2(stop_, O_CLOEXEC) != 0)
        throw FixtureError("open " + path_);
    reader_ = std::thread([this] { readLoop(); });
}

ProgressRecords::~ProgressRecords()
{
    (void)!::write(stop_[1], "x", 1);
    reader_.join();
    ::close(stop_[0]);
    ::close(stop_[1]);
    ::close(fd_);
    ::unlink(path_.c_str());
}

void ProgressRecords::drain()
{
    // Held from the read to the append: the reader thread and records()
    // both drain, and the text must keep the order of the pipe.
    std::lock_guard<std::mutex> lock(mutex_);
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text_.append(buf, static_cast<size_t>(n));
    }
}

void ProgressRecords::readLoop()
{
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        drain();
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents & POLLHUP)
            ::usleep(1000); // no writer at the moment: do not spin
    }
}

std::vector<std::string> ProgressRecords::records()
{
    drain();
    std::string text;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        text = text_;
    }
    // Each record is "%c:%d:" and six blanks.
    auto recordAt = [&text](size_t at, size_t &length) {
        size_t i = at;
        if (i >= text.size() || text[i] < 'A' || text[i] > 'Z' || i + 1 >= text.size() ||
            text[i + 1] != ':')
            return false;
        i += 2;
        if (i < text.size() && text[i] == '-')
            ++i;
        const size_t digits = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        if (i == digits || text.compare(i, 7, ":      ") != 0)
            return false;
        length = i + 7 - at;
        return true;
    };
    std::vector<std::string> out;
    std::string junk;
    for (size_t at = 0; at < text.size();) {
        size_t length = 0;
        if (!recordAt(at, length)) {
            junk += text[at++];
            continue;
        }
        if (!junk.empty())
            out.push_back("?" + std::exchange(junk, std::string()));
        out.push_back(text.substr(at, 1) + " " + text.substr(at + 2, length - 9));
        at += length;
    }
    if (!junk.empty())
        out.push_back("?" + junk);
    return out;
}

} // namespace ylib_testing
