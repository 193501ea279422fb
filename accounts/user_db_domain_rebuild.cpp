/*
 * Refreshes the domain user list through the shared routine, giving it a test for a changed list
 * and the user database rebuild to run.
 */
#include "accounts/internal/domain_tools.h"
#include "accounts/internal/user_lookup.h"
#include "core/internal/log.h"
#include "core/internal/source_stamp.h"
#include "zelk_user.h"
#include "zelk_wins.h"

extern "C" int ZELKUserDBDomainRebuild(int blForce)
{
    return zelk::wins::DomainDbRefresh(
        blForce, ZELK_DOMAIN_LIST_USER,
        [] {
            return zelk::user::ReadUserDb([](PZELKUSERDB db) {
                // The name table is the one asked because UserDBDomainBuild puts the list's names
                // there. A negative answer is logged and passed on as it is.
                const int changed = ylib::bdb::FileSourceChanged(db->pPWDName, ZELK_DOMAIN_USER);
                if (changed < 0)
                    YLOG_ERR("YLIBCBdbFileIsChanged [%s] failed", ZELK_DOMAIN_USER);
                return changed;
            });
        },
        ZELKUserDBRebuild,
        {"%s:%d ZELKWinGetDomainUG(domain user) failed, using old data",
         "%s:%d ZELKWinGetDomainUG(domain user) failed.",
         "%s:%d %s not ready, skip rebuilding domain user db.",
         "%s:%d user db rebuild failed, [0x%04X %s:%d]", "%s:%d domain user rebuild successful"});
}
