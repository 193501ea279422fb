/*
 * Tells from the sets select has filled whether a non-blocking connect succeeded.
 */
#include <sys/socket.h>

#include "zelk_net.h"

int ZELKNetConnectCheck(int fd, fd_set *pReadSet, fd_set *pWriteSet)
{
    if (fd < 0 || fd >= FD_SETSIZE)
        return 0;
    const bool ready = (pReadSet != nullptr && FD_ISSET(fd, pReadSet)) ||
                       (pWriteSet != nullptr && FD_ISSET(fd, pWriteSet));
    if (!ready)
        return 0;
    // A failed connect makes the socket ready too, so readiness alone proves nothing; SO_ERROR
    // holds the outcome, 0 for success.
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
        return 0;
    return error == 0 ? 1 : 0;
}
