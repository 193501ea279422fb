#include <cstring>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "ylib_lock.h"
#include "zelk_wins.h"

extern "C" int MigrateCheckDomainConf(void)
{
    constexpr const char *kName = "MigrateCheckDomainConf";
    if (MigrateIsDomainSupported() || !MigrateIsDomainEnabled()) {
        STEP_LOG("[%s] Skip removing domain config (is_support: %d, is_enabled: %d)", kName,
                 MigrateIsDomainSupported(), MigrateIsDomainEnabled());
        return 0;
    }
    // Hardware without domain support: leave the domain for the default
    // workgroup, keeping the file service as it is.
    char workgroup[] = "WorkGroup";
    char empty[1] = "";
    ZELKWINJOIN req;
    memset(&req, 0, sizeof req);
    req.mode = 0;
    req.blNoServiceRestart = 1;
    req.szDomain = workgroup;
    req.szUser = empty;
    req.szPasswd = empty;
    if (ZELKWinJoin1(&req) != 0) {
        STEP_LOG("Failed to clear domain info, errno=[0x%04X %s:%d]", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        STEP_LOG("[%s] %s to removing config of domain", kName, "Failed");
        return -1;
    }
    if (ZELKWinDomainJoinedSet(0) != 0)
        STEP_LOG("set domain config fail, errno=[0x%04X %s:%d]", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
    // Only with the lock of the system configuration in hand; another
    // holder keeps the key as it is.
    if (YLIBCFileLock(YLIB_LOCK_ZELKINFO | YLIB_LOCK_EX | YLIB_LOCK_NB, 5) == 0) {
        YLIBCFileSetKeyValue(YLIB_INFO_CONF, "enableduserhome", "no", "%s=\"%s\"\n");
        YLIBCFileUnlock(YLIB_LOCK_ZELKINFO);
    }
    STEP_LOG("[%s] %s to removing config of domain", kName, "Success");
    return 0;
}
