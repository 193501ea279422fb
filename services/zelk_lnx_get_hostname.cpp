/*
 * Reads the host name under the shared host lock and returns it without its domain part: 1 for a
 * name, 0 for an empty one, -1 on failure.
 */
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "core/internal/log.h"
#include "services/internal/net_if.h"
#include "zelk_net.h"

int ZELKLnxGetHostname(char *szBuf)
{
    if (szBuf == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::net::HostLock lock(ylib::net::HostLock::Mode::Shared);
    if (!lock.HeldOrTimeout())
        return -1;
    char szName[64] = {};
    if (::gethostname(szName, sizeof(szName)) != 0) {
        YLIB_SET_ERR(ZELK_ERR_NET_HOSTNAME);
        return -1;
    }
    // gethostname need not terminate a name that fills the buffer.
    if (szName[sizeof(szName) - 1] != '\0') {
        YLIB_SET_ERR(ZELK_ERR_NET_HOSTNAME);
        return -1;
    }
    // "nas.lan" becomes "nas".
    char *dot = std::strchr(szName, '.');
    if (dot != nullptr)
        *dot = '\0';
    // The size of the buffer is not passed in: the caller must provide 64 bytes, for up to 63
    // characters and the terminator.
    std::memcpy(szBuf, szName, std::strlen(szName) + 1);
    return szBuf[0] != '\0' ? 1 : 0;
}
