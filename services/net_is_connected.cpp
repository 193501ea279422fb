/*
 * Tests whether a TCP port on a host accepts a connection. The addresses from the resolver are
 * tried in turn, then those NmbLookupAddrs gives, and the first success ends the search. Each try
 * is a TryConnect, which starts a non-blocking connect and leaves the waiting to WaitConnected.
 * The time limit holds for one address, so a host with several silent addresses can take several
 * times as long.
 */
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/select.h>
#include <sys/socket.h>
#include <syslog.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "services/internal/nmb.h"
#include "zelk_net.h"

namespace {

// Waits for the connecting socket up to the time limit, a signal that
// interrupts the wait taking nothing off it.
bool WaitConnected(int fd, int timeout)
{
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, on a clock that changes of the system time do not move, so a
    // retry waits only for what is left. A timeout of zero or less means no waiting.
    const auto until = Clock::now() + std::chrono::seconds(timeout > 0 ? timeout : 0);
    for (;;) {
        // The sets are built anew on each pass because select overwrites them.
        fd_set readSet, writeSet, exceptSet;
        FD_ZERO(&readSet);
        FD_SET(fd, &readSet);
        writeSet = readSet;
        exceptSet = readSet;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now());
        // With 1500000 microseconds left this becomes 1 second and 500000 microseconds. Past the
        // deadline it stays zero, and select only polls.
        timeval tv{};
        if (left.count() > 0) {
            tv.tv_sec = static_cast<time_t>(left.count() / 1000000);
            tv.tv_usec = static_cast<suseconds_t>(left.count() % 1000000);
        }
        const int n = ::select(fd + 1, &readSet, &writeSet, &exceptSet, &tv);
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0 && ZELKNetConnectCheck(fd, &readSet, &writeSet) == 1;
    }
}

// One try: a non-blocking connect, then the wait; the zero byte tells the
// peer that the connection was only a test.
bool TryConnect(int family, int type, int protocol, const sockaddr *addr, socklen_t len,
                int timeout)
{
    ylib::UniqueFd fd(::socket(family, type | SOCK_CLOEXEC, protocol));
    // An fd_set has room only for descriptors below FD_SETSIZE; FD_SET with a higher one would
    // write outside it.
    if (!fd.Valid() || fd.Get() >= FD_SETSIZE)
        return false;
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags | O_NONBLOCK) < 0)
        return false;
    if (::connect(fd.Get(), addr, len) == 0)
        return true;
    // EINPROGRESS means the connect goes on in the background; any other error is final for this
    // address.
    if (errno != EINPROGRESS || !WaitConnected(fd.Get(), timeout))
        return false;
    // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE. The result of the
    // send does not matter, as the connection was made.
    static const char zero = '\0';
    (void)::send(fd.Get(), &zero, 1, MSG_NOSIGNAL);
    return true;
}

} // namespace

int ZELKNetIsConnected(const char *szHost, int port, int timeout)
{
    if (szHost == nullptr) {
        syslog(LOG_ERR, "%s:%d bad parameter, szHost is NULL", __FILE_NAME__, __LINE__);
        return 0;
    }
    if (port < 0 || port > 65535)
        return 0;
    const std::string service = std::to_string(port);
    const ylib::net::AddrinfoPtr found = ylib::net::ResolveStream(szHost, service.c_str());
    for (const addrinfo *ai = found.get(); ai != nullptr; ai = ai->ai_next)
        if (TryConnect(ai->ai_family, ai->ai_socktype, ai->ai_protocol, ai->ai_addr,
                       ai->ai_addrlen, timeout))
            return 1;
    for (const std::string &addr : ylib::net::NmbLookupAddrs(szHost, 64)) {
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(static_cast<uint16_t>(port));
        if (::inet_pton(AF_INET, addr.c_str(), &sin.sin_addr) != 1)
            continue;
        if (TryConnect(AF_INET, SOCK_STREAM, 0, reinterpret_cast<const sockaddr *>(&sin),
                       sizeof sin, timeout))
            return 1;
    }
    return 0;
}
