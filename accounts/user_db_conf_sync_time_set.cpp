#include <cerrno>
#include <sys/stat.h>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/bdb_io.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int UserDbConfSyncTimeSet(PZELKUSERDB pDb)
{
    namespace zu = zelk::user;
    if (pDb == nullptr || pDb->pPWDName == nullptr || pDb->pPWDUID == nullptr ||
        pDb->pPWDSMB == nullptr || pDb->pPWDZelkser == nullptr || pDb->pPWDShadow == nullptr ||
        pDb->pPWDAppPriv == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const struct {
        const char *path;
        PYLIBBDB table;
    } pairs[] = {{zu::kPasswd, pDb->pPWDName},        {zu::kPasswd, pDb->pPWDUID},
                 {zu::kShadow, pDb->pPWDShadow},      {zu::kUserConf, pDb->pPWDZelkser},
                 {zu::kSmbPasswd, pDb->pPWDSMB},      {zu::kAppPriv, pDb->pPWDAppPriv}};
    for (const auto &p : pairs) {
        struct stat st {};
        if (stat(p.path, &st) != 0) {
            YLOG_ERR("stat [%s] failed!! errno=%d/%m", p.path, errno);
            YLIB_SET_ERR(YLIB_ERR_STAT);
            return -1;
        }
        if (YLIBCBdbConfSyncTimeSet(p.table, st.st_mtime) != 0) {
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
            YLOG_ERR("table of [%s] not written out, zelkerr=0x%04X", p.path, YLIBCErrorGetCode());
    return 0;
}
