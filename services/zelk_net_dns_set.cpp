#include <cstdio>
#include <fcntl.h>
#include <string>
#include <syslog.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/fd_io.h"
#include "core/internal/log.h"
#include "core/internal/temp_file.h"
#include "zelk_net.h"

int ZELKNetDnsSet(const char *szDNS)
{
    if (checkDNSIp(szDNS) == 0) {
        syslog(LOG_ERR, "%s:%d Invaild Argument (%s)=[%d]\n", __FILE_NAME__, __LINE__,
               "FALSE != checkDNSIp(szDNS)", 0);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The temporary file goes on every path.
    const ylib::ScopedTempFile cleanup(ZELK_NET_RESOLV_STATIC_TMP);
    ::unlink(ZELK_NET_RESOLV_STATIC_TMP);
    ylib::UniqueFd fd(::open(ZELK_NET_RESOLV_STATIC_TMP,
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.Valid()) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    const std::string line = std::string("nameserver\t") + szDNS + "\n";
    if (!ylib::WriteFull(fd.Get(), line.data(), line.size()) || ::fsync(fd.Get()) != 0 ||
        !fd.Close()) {
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    if (::rename(ZELK_NET_RESOLV_STATIC_TMP, ZELK_NET_RESOLV_STATIC) != 0) {
        YLIB_SET_ERR(YLIB_ERR_RENAME);
        return -1;
    }
    return ZELKNetDnsModeSet("static");
}
