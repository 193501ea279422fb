#include <csignal>
#include <syslog.h>

#include "core/internal/log.h"
#include "core/internal/rc_script.h"
#include "ylib_proc.h"
#include "zelk_service.h"

namespace {

constexpr const char *kDdnsDaemon = "/usr/zelk/sbin/ddnsd";
constexpr const char *kDdnsRc = "S09DDNS.sh";

// SIGHUP to the daemon of a pid file: 0, or -1 when the file names no live
// process (no number, "-1", a process that is gone).
int DdnsReload(const char *szPidFile)
{
    const int ret = YLIBCProcSignalByPidFile(szPidFile, SIGHUP);
    return ret == 0 ? 0 : -1;
}

} // namespace

int ZELKServiceDDNSDaemonAction(int action)
{
    int status = 0;
    switch (action) {
    case 2:
    case 3:
        status = ylib::rc::RunRcScriptNamed(kDdnsRc, "restart");
        break;
    case 1:
    case 4:
        if (YLIBCProcPsFind(kDdnsDaemon) != 1)
            return 0;
        if (action == 1) {
            status = ylib::rc::RunRcScriptNamed(kDdnsRc, "stop");
            break;
        }
        // The heartbeat daemon caches resolver settings too; its failure is
        // only logged, the DDNS daemon's reload decides.
        if (int ret = DdnsReload("/var/run/heartbeatd.pid"); ret != 0)
            YLOG_ERR("failed to [%s], ret=%d", "HUP heartbeatd", ret);
        status = DdnsReload("/var/run/ddnsd.pid");
        break;
    default:
        return 1;
    }
    if (status != 0) {
        syslog(LOG_ERR, "%s(%d) : Failed to do action %d on DDNS daemon, return value=%d",
               __func__, __LINE__, action, status);
        return -1;
    }
    return 1;
}
