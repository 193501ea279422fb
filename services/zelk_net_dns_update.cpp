#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "core/internal/rc_script.h"
#include "core/internal/temp_file.h"
#include "services/internal/net_if.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_net.h"
#include "zelk_service.h"

namespace {

const char *DnsErrFile()
{
    const char *sz = YLIBCErrorGetFile();
    return sz ? sz : "";
}

bool DnsPathExists(const char *szPath)
{
    struct stat st;
    return ::lstat(szPath, &st) == 0;
}

// Steps that replace the live file; false with the code set.
bool Replace(const char *szSource)
{
    if (DnsPathExists(ZELK_NET_RESOLV_CONF) && ::rename(ZELK_NET_RESOLV_CONF, ZELK_NET_RESOLV_UPDATE) != 0) {
        YLIB_SET_ERR(YLIB_ERR_RENAME);
        return false;
    }
    // cp itself, with the two paths as its arguments: no shell line.
    if (ylib::rc::RunProgram("/bin/cp", {szSource, ZELK_NET_RESOLV_CONF}) != 0) {
        YLOG_ERR("copy %s form %s failed: %m", ZELK_NET_RESOLV_CONF, szSource);
        YLIB_SET_ERR(ZELK_ERR_NET_COPY);
        return false;
    }
    if (::chmod(ZELK_NET_RESOLV_CONF, 0644) != 0) {
        YLOG_ERR("chmod %s failed: %m", ZELK_NET_RESOLV_CONF);
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
        return false;
    }
    return true;
}

} // namespace

int ZELKNetDnsUpdate(void)
{
    char szMode[16] = "";
    const bool blStatic =
        YLIBCFileGetKeyValue(YLIB_INFO_CONF, "dns_mode", szMode, sizeof(szMode), 0) > 0 &&
        std::strcmp(szMode, "static") == 0;
    // The static server waits only until this update: it goes on every path.
    const ylib::ScopedTempFile cleanup(ZELK_NET_RESOLV_STATIC);
    const char *szSource = ZELKNetDnsSourceGet(blStatic ? 1 : 0);
    if (szSource == nullptr)
        return 0;
    // The old file kept beside the new one means an update was cut short
    // after it moved the old file away: one that had copied the source
    // already is finished here (the reloads and the removal it missed).
    const bool unfinished = DnsPathExists(ZELK_NET_RESOLV_UPDATE);
    const bool copied = ylib::rc::RunProgram("/usr/bin/diff", {szSource, ZELK_NET_RESOLV_CONF}) == 0;
    if (copied && !unfinished)
        return 0;

    bool ok = false;
    {
        ylib::net::HostLock lock(ylib::net::HostLock::Mode::Exclusive);
        if (!lock.Held()) {
            YLOG_ERR("YLIBCFileLock failed.[0x%04X %s:%d]", YLIBCErrorGetCode(), DnsErrFile(),
                     YLIBCErrorGetLine());
            YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
        } else {
            ok = copied ? ::chmod(ZELK_NET_RESOLV_CONF, 0644) == 0 : Replace(szSource);
        }
        if (ok) {
            // Daemons that cache resolver settings take the new ones; their
            // answers do not change the update's.
            ZELKServiceDDNSDaemonAction(ZELK_SERVICE_RELOAD);
            YLIBNetService(ZELK_SERVICE_RELAY, ZELK_SERVICE_RELOAD, nullptr);
            ::unlink(ZELK_NET_RESOLV_UPDATE);
        } else if (DnsPathExists(ZELK_NET_RESOLV_UPDATE)) {
            // Also a copy a failed earlier run left behind.
            ::rename(ZELK_NET_RESOLV_UPDATE, ZELK_NET_RESOLV_CONF);
        }
    }
    return ok ? 0 : -1;
}
