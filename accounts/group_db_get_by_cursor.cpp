/*
 * Moves the name table's cursor to the next group that fits the type mask and unpacks it into the
 * caller's record. The position lives in the table handle, so repeated calls walk on through the
 * table and all users of the handle share it. At the end the result is -1 and the error code stays
 * YLIB_ERR_DB_END, which tells it from a failure.
 */
#include <cstring>
#include <string>

#include "accounts/internal/group_db_internal.h"
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_group.h"
#include "zelk_user.h"

extern "C" int ZELKGroupDBGetByCursor(PZELKGROUPDB pDb, PZELKGROUP *ppGroup, int mask,
                                      int blIncludeSystem)
{
    if (pDb == nullptr || pDb->pGRPName == nullptr || ppGroup == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Each read gets these buffers again and they are freed once after the loop, so the loop must
    // be left by break and not by return.
    void *key = nullptr;
    size_t cbKey = 0;
    void *value = nullptr;
    size_t cbValue = 0;
    int result = -1;
    while (true) {
        if (YLIBCBdbCursorGet(pDb->pGRPName, 1, &key, &cbKey, &value, &cbValue) != 0) {
            if (YLIBCErrorGetCode() != YLIB_ERR_DB_END)
                YLIB_SET_ERR(ZELK_ERR_GROUP_NOT_FOUND);
            break;
        }
        // The walk goes on from here whatever move the caller started with.
        if (pDb->pGRPName->cursorType != YLIB_BDB_CURSOR_NEXT)
            YLIBCBdbCursorSetType(pDb->pGRPName, YLIB_BDB_CURSOR_NEXT);
        // strnlen stops at the terminator or at the record's size, whichever comes first.
        const std::string k(static_cast<const char *>(key), strnlen(static_cast<const char *>(key), cbKey));
        const std::string line(static_cast<const char *>(value),
                               strnlen(static_cast<const char *>(value), cbValue));
        // Unpacked before the filters, since the system group test needs the type and gid. On -1
        // the caller's record may therefore hold a group that was skipped.
        if (ZELKGroupDBUnpack(line.c_str(), ppGroup) != 0) {
            YLOG_ERR("ZELKGroupDBUnpack failed. zelkerr=0x%04X", YLIBCErrorGetCode());
            break;
        }
        if ((zelk::user::AccountNameType(k.c_str()) & mask) == 0)
            continue;
        // Applies just when the mask asks for local groups.
        if ((mask & ZELK_USER_TYPE_LOCAL) != 0 && blIncludeSystem == 0 &&
            zelk::group::HiddenSystemGroup((*ppGroup)->type, (*ppGroup)->gid, (*ppGroup)->szName))
            continue;
        result = 0;
        break;
    }
    YLIBCBdbFree(key);
    YLIBCBdbFree(value);
    return result;
}
