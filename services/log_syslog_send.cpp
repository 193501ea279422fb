/*
 * Sends one log event to the syslog daemon over a local stream socket, with a new connection for
 * each call. Time, tag and severity are gathered into a message that ZELKLogSyslogSocketWrite
 * formats and sends.
 */
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/socket.h>
#include <sys/un.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "zelk_log.h"

extern "C" int ZELKLogSyslogSend(int logClass, int level, const char *szText)
{
    if (szText == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    char szTime[1024] = "";
    // Starts empty because the writer rejects a null tag but accepts an empty one.
    char szTag[1024] = "";
    ZELKLogSyslogTimeGet(std::time(nullptr), szTime, sizeof szTime);
    ZELKLogSyslogTagGet(logClass, szTag, sizeof szTag);  // class 8 has none
    // The writer sends facility * 8 + severity, so an info event gets 1 * 8 + 6 = 14. The message
    // only points at the local buffers.
    const ZELKSYSLOGMSG msg = {1, ZELKLogSyslogSeverityGet(level), szTime, szTag, szText};

    ylib::UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock.Valid()) {
        YLOG_ERR("Fail to create socket: %s", std::strerror(errno));
        return -1;
    }
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // sizeof counts the terminator too, so the path and its final zero must fit sun_path.
    std::memcpy(addr.sun_path, ZELK_SYSLOG_SOCKET, sizeof ZELK_SYSLOG_SOCKET);
    int rc = 0;
    if (connect(sock.Get(), reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        YLOG_ERR("Error connecting to target server: %s", std::strerror(errno));
        rc = -1;
    } else if (ZELKLogSyslogSocketWrite(sock.Get(), &msg) < 0) {
        YLOG_ERR("Fail to write socket");
        rc = -1;
    }
    shutdown(sock.Get(), SHUT_RDWR);
    return rc;
}
