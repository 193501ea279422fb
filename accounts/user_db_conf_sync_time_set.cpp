#include <cerrno>
#include <sys/stat.h>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/bdb_io.h"
#include "core/internal/log.h"
#include "zelk_user.h"

namespace zelk::user {

bool LookAtUserSources(UserSourceLooks &looks, bool ownWrite)
{
    for (size_t i = 0; i < looks.size(); ++i) {
        if (!ylib::bdb::LookAtSource(kUserSources[i], looks[i])) {
            YLOG_ERR("stat [%s] failed!! errno=%d/%m", kUserSources[i], errno);
            return false;
        }
        // The dump holds the writers' lock over the files it just renamed.
        if (ownWrite)
            looks[i].sure = true;
    }
    return true;
}

int StoreUserSourceLooks(PZELKUSERDB pDb, const UserSourceLooks &looks)
{
    if (pDb == nullptr || pDb->pPWDName == nullptr || pDb->pPWDUID == nullptr ||
        pDb->pPWDSMB == nullptr || pDb->pPWDZelkser == nullptr || pDb->pPWDShadow == nullptr ||
        pDb->pPWDAppPriv == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Each table and the source (an index of kUserSources) it is built from.
    const struct {
        PYLIBBDB table;
        size_t source;
    } pairs[] = {{pDb->pPWDName, 0},     {pDb->pPWDUID, 0}, {pDb->pPWDShadow, 1},
                 {pDb->pPWDZelkser, 2}, {pDb->pPWDSMB, 3}, {pDb->pPWDAppPriv, 4}};
    for (const auto &p : pairs) {
        if (ylib::bdb::StoreSourceLook(p.table, looks[p.source]) != 0) {
            YLOG_ERR("YLIBCBdbConfSyncTimeSet() failed!! zelkerr=0x%04X", YLIBCErrorGetCode());
            return -1;
        }
    }
    // The tables now stand for the account files as they are on disk:
    // written out, the next dump on this handle reads their files in large
    // blocks rather than through the library a page at a time. A table that
    // cannot be written now is written by its close, which reports it.
    for (const auto &p : pairs)
        if (ylib::bdb::write_out(p.table) != 0)
            YLOG_ERR("table of [%s] not written out, zelkerr=0x%04X", kUserSources[p.source],
                     YLIBCErrorGetCode());
    return 0;
}

}  // namespace zelk::user

extern "C" int UserDbConfSyncTimeSet(PZELKUSERDB pDb)
{
    namespace zu = zelk::user;
    if (pDb == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    zu::UserSourceLooks looks;
    if (!zu::LookAtUserSources(looks, false))
        return -1;
    return zu::StoreUserSourceLooks(pDb, looks);
}
