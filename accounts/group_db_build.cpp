#include "accounts/internal/group_db_internal.h"
#include "accounts/internal/remote_names.h"
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_group.h"

extern "C" int ZELKGroupDBBuild(PZELKGROUPDB pDb)
{
    if (pDb == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const zelk::user::RootEuid asRoot;
    // The files as they are before the first byte is read: a change made
    // while the build reads them leaves the tables stale. A file that
    // cannot be looked at fails the build where it is read.
    zelk::group::GroupSourceLooks looks;
    const bool looked = zelk::group::LookAtGroupSources(looks);
    if (GroupDBGroupBuild(pDb->pGRPName, pDb->pGRPGID) != 0 ||
        GroupDBNextGidBuild(pDb->pGRPGID, ZELK_GROUP_FILE) != 0)
        return -1;
    // The remote lists are optional: the local groups are built without them.
    if (GroupDBDomainBuild(pDb->pGRPName) != 0) {
        YLOG_ERR("GroupDBDomainBuild() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
        zelk::user::ReportRemoteListFailure();
    }
    if (GroupDBLDAPBuild(pDb->pGRPName) != 0) {
        YLOG_ERR("GroupDBLDAPBuild() failed! [0x%04X %s:%d]", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        zelk::user::ReportRemoteListFailure();
    }
    if (GroupDBDescBuild(pDb->pGRPDesc) != 0)
        return -1;
    return (looked ? zelk::group::StoreGroupSourceLooks(pDb, looks)
                   : GroupDbConfSyncTimeSet(pDb, nullptr, nullptr)) == 0
               ? 0
               : -1;
}
