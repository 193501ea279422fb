/*
 * Looks a local group up by name in the group database and unpacks its line into *ppGroup. The
 * name is turned into an upper-case key first, so the caller's spelling may differ in case.
 */
#include "accounts/internal/group_db_internal.h"
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_group.h"
#include "zelk_user.h"

extern "C" int ZELKGroupGetLocal(const char *szGroupName, PZELKGROUP *ppGroup)
{
    namespace zu = zelk::user;
    if (szGroupName == nullptr || ppGroup == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (zu::AccountNameType(szGroupName) != ZELK_USER_TYPE_LOCAL)
        return -1;
    const auto key = zu::UpperKey(szGroupName, 128);
    if (!key) {
        YLOG_ERR("YLIBCUnicodeUTF8StrUpper failed, str=%s.", szGroupName);
        return -1;
    }
    return zelk::group::ReadGroupDb([&](PZELKGROUPDB db) {
        const auto line = zu::GetText(db->pGRPName, *key);
        if (!line) {
            // Only a missing key is reported as an unknown group; other read errors keep their own
            // code.
            if (YLIBCErrorGetCode() == YLIB_ERR_NOT_FOUND)
                YLIB_SET_ERR(ZELK_ERR_GROUP_NOT_FOUND);
            return -1;
        }
        if (ZELKGroupDBUnpack(line->c_str(), ppGroup) != 0) {
            YLOG_ERR("ZELKGroupDBUnpack failed. zelkerr=0x%04X", YLIBCErrorGetCode());
            return -1;
        }
        return 0;
    });
}
