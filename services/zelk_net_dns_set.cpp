/*
 * Makes one address the static DNS server: it is written to the static resolver file, and
 * switching the mode then puts it into effect.
 */
#include <cstdio>
#include <string>
#include <syslog.h>

#include "core/internal/atomic_file.h"
#include "core/internal/log.h"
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
    ylib::AtomicFile out;
    if (out.CreateAt(ZELK_NET_RESOLV_STATIC, ZELK_NET_RESOLV_STATIC_TMP) != 0) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    const std::string line = std::string("nameserver\t") + szDNS + "\n";
    // Taken before Commit replaces the file, so that the new one carries the same owner and mode.
    const ylib::Ownership kept = ylib::KeptOwnership(ZELK_NET_RESOLV_STATIC, 0644);
    if (!ylib::WriteAll(out.Stream(), line)) {
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    if (const int rc = out.Commit(kept.uid, kept.gid, kept.mode); rc != 0) {
        YLIB_SET_ERR(rc);
        return -1;
    }
    // This has to follow the commit: the update it starts copies the static file into place and
    // removes it afterwards.
    return ZELKNetDnsModeSet("static");
}
