#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>

#include "core/internal/log.h"
#include "zelk_log.h"

extern "C" int ZELKLogSyslogSocketWrite(int fd, const ZELKSYSLOGMSG *pMsg)
{
    if (pMsg == nullptr || pMsg->szTime == nullptr || pMsg->szTag == nullptr ||
        pMsg->szMsg == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    char frame[ZELK_SYSLOG_FRAME_SIZE] = {};
    std::snprintf(frame, sizeof frame, "<%i>%s %s %s", pMsg->facility * 8 + pMsg->severity,
                  pMsg->szTime, pMsg->szTag, pMsg->szMsg);
    // The daemon reads one event per frame line: an outside text never adds
    // another.
    for (char &c : frame)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    // No SIGPIPE for the caller when the daemon has gone: a failed send is
    // reported like any other.
    if (send(fd, frame, sizeof frame, MSG_NOSIGNAL) < 0) {
        YLOG_ERR("Fail to send syslog message to socket: %s", std::strerror(errno));
        return -1;
    }
    return 0;
}
