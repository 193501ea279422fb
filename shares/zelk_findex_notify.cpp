/*
 * Sends one fixed-size notice about a share to the index daemon over a Unix stream socket and
 * waits for its four-byte answer. The peer's user is checked after the connect and before the
 * first byte goes out, so a refused peer learns nothing. The descriptor's owner closes the socket
 * on each way out.
 */
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "shares/internal/index_support.h"
#include "zelk_index.h"

namespace {

bool notice_write_all(int fd, const unsigned char *p, size_t n)
{
    // A stream socket may take only part of the bytes, so the loop goes on from where the last
    // send stopped. MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE
    // that could end the caller's process.
    while (n > 0) {
        const ssize_t put = ::send(fd, p, n, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

bool notice_read_all(int fd, unsigned char *p, size_t n)
{
    while (n > 0) {
        const ssize_t got = ::read(fd, p, n);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the peer closed before all n bytes came, so a short answer counts as a
        // failure.
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// /tmp is open to everyone: only a daemon of root (or of our own user) at
// the socket's name hears which share changes.
bool notice_peer_trusted(int fd)
{
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    return cred.uid == 0 || cred.uid == ::geteuid();
}

} // namespace

extern "C" int ZELKFIndexNotify(const char *szName, int op)
{
    if (!zelk::index::SwitchOn(zelk::index::Switch::FileIndex)) {
        YLIB_SET_ERR(YLIB_ERR_NOT_SUPPORTED);
        return -1;
    }
    YLIB_CHECK_ARG(((void *)0) != szName, -1);
    const size_t cchName = std::strlen(szName);
    // The copy of the name below has no bound of its own and relies on this limit.
    if (cchName > ZELK_FINDEX_NOTICE_NAME_MAX) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The operation comes first as a 32-bit integer in host byte order, then the name; the zero
    // fill covers whatever the name leaves unused.
    unsigned char notice[ZELK_FINDEX_NOTICE_SIZE] = {};
    const int32_t op32 = op;
    std::memcpy(notice, &op32, sizeof op32);
    std::memcpy(notice + sizeof op32, szName, cchName);

    ylib::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    static constexpr char kSocket[] = ZELK_FINDEX_SOCKET;
    std::memcpy(addr.sun_path, kSocket, sizeof kSocket - 1);
    // The family and the path's 19 characters, without a NUL, as the daemon binds it.
    const socklen_t cbAddr = static_cast<socklen_t>(sizeof addr.sun_family + sizeof kSocket - 1);
    const int rc = ::connect(fd.Get(), reinterpret_cast<const sockaddr *>(&addr), cbAddr);
    if (rc != 0 || !notice_peer_trusted(fd.Get())) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    if (!notice_write_all(fd.Get(), notice, sizeof notice)) {
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    unsigned char answer[4];
    if (!notice_read_all(fd.Get(), answer, sizeof answer)) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }
    int32_t status;
    // Copied out rather than cast, because the byte array need not be aligned for an int32_t.
    std::memcpy(&status, answer, sizeof status);
    return status < 0 ? -1 : 0;
}
