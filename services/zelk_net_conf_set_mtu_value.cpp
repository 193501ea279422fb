/*
 * Stores an interface's MTU in the system configuration, and the same value for its bond master if
 * it has one. Both writes happen under one exclusive lock, so that they form one change for others
 * who take it. The running interface is not touched.
 */
#include <cstdio>

#include "core/internal/log.h"
#include "services/internal/net_if.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "ylib_lock.h"
#include "zelk_net_mtu.h"

namespace {

const char *ErrFile()
{
    const char *sz = YLIBCErrorGetFile();
    return sz ? sz : "";
}

// "<interface>_mtu" = "value" in the live system configuration.
bool StoreMtu(const char *szIfname, const char *szValue)
{
    // For "eth0" and "9000" the line written is eth0_mtu="9000".
    char szKey[21];
    std::snprintf(szKey, sizeof(szKey), "%s_mtu", szIfname);
    if (YLIBCFileSetKeyValue(YLIB_INFO_CONF, szKey, szValue, "%s=\"%s\"\n") < 0) {
        YLOG_ERR("Failed to set %s MTU config value[0x%04X %s:%d]", szIfname, YLIBCErrorGetCode(),
                 ErrFile(), YLIBCErrorGetLine());
        return false;
    }
    return true;
}

} // namespace

int ZELKNetConfSetMTUValue(const char *szValue, const char *szIfname)
{
    if (szValue == nullptr || !ylib::net::IfnameFits(szIfname)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    char szMaster[ZELK_NET_IFNAME_MAX + 1] = "";
    // Positive means a slave, whose master's name is then filled in; 0 means that only the
    // interface itself is stored.
    int slave = ZELKNetGetBondMaster(szIfname, szMaster);
    if (slave < 0)
        return 0;
    if (YLIBCFileLock(YLIB_LOCK_ZELKINFO | YLIB_LOCK_EX | YLIB_LOCK_NB, 5) != 0) {
        YLOG_ERR("Failed to lock zelkinfo [0x%04X %s:%d]", YLIBCErrorGetCode(), ErrFile(),
                 YLIBCErrorGetLine());
        return -1;
    }
    bool ok = true;
    if (slave > 0)
        ok = StoreMtu(szMaster, szValue);
    // The store stands left of && so that it also runs when the master's failed.
    ok = StoreMtu(szIfname, szValue) && ok;
    // Unlocked after failed stores as well. If unlocking fails the result is -1, although the
    // values may have been written.
    if (YLIBCFileUnlock(YLIB_LOCK_ZELKINFO) != 0) {
        YLOG_ERR("Failed to unlock zelkinfo[0x%04X %s:%d]", YLIBCErrorGetCode(), ErrFile(),
                 YLIBCErrorGetLine());
        return -1;
    }
    return ok ? 0 : -1;
}
