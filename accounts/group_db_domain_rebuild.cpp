/*
 * Refreshes the domain group data through the shared DomainDbRefresh, which gets the kind of list,
 * a test for a changed file, the rebuild function and the log texts. The test compares the domain
 * group file with the name table.
 */
#include "accounts/internal/domain_tools.h"
#include "accounts/internal/group_db_internal.h"
#include "core/internal/log.h"
#include "core/internal/source_stamp.h"
#include "zelk_group.h"
#include "zelk_wins.h"

extern "C" int ZELKGroupDBDomainRebuild(int blForce)
{
    return zelk::wins::DomainDbRefresh(
        blForce, ZELK_DOMAIN_LIST_GROUP,
        [] {
            // A negative result is logged and passed on as it is, so a failed test is not taken
            // for an unchanged file.
            return zelk::group::ReadGroupDb([](PZELKGROUPDB db) {
                const int changed = ylib::bdb::FileSourceChanged(db->pGRPName, ZELK_DOMAIN_GROUP);
                if (changed < 0)
                    YLOG_ERR("YLIBCBdbFileIsChanged [%s] failed", ZELK_DOMAIN_GROUP);
                return changed;
            });
        },
        ZELKGroupDBRebuild,
        {"%s:%d ZELKWinGetDomainUG(domain group) failed, using old data",
         "%s:%d ZELKWinGetDomainUG(domain group) failed.",
         "%s:%d %s not ready, skip rebuilding domain group db.",
         "%s:%d group db rebuild failed, [0x%04X %s:%d]", "%s:%d domain group rebuild successful"});
}
