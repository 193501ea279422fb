/*
 * Removes one local group from the name, gid and description tables. The stored line is unpacked
 * first, because its gid decides whether the group is a protected system group and also forms the
 * key of the gid record. The files are not written here; ZELKGroupDBDump does that from the
 * tables.
 */
#include <string>

#include "accounts/internal/group_db_internal.h"
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_group.h"
#include "zelk_user.h"

extern "C" int ZELKGroupDBDelete(PZELKGROUPDB pDb, const char *szKey, size_t cchKey)
{
    namespace zu = zelk::user;
    if (pDb == nullptr || szKey == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::string key(szKey, cchKey);
    if (zu::AccountNameType(key.c_str()) != ZELK_USER_TYPE_LOCAL)
        return -1;
    const auto line = zu::GetText(pDb->pGRPName, key);
    if (!line) {
        YLIB_SET_ERR(ZELK_ERR_GROUP_NOT_FOUND);
        return -1;
    }
    PZELKGROUP g = nullptr;
    if (ZELKGroupDBUnpack(line->c_str(), &g) != 0) {
        YLOG_ERR("ZELKGroupDBUnpack failed. zelkerr=0x%04X", YLIBCErrorGetCode());
        ZELKGroupFree(g);
        return -1;
    }
    const uint32_t gid = g->gid;
    ZELKGroupFree(g);
    if (zelk::group::IsSystemGid(gid)) {
        YLIB_SET_ERR(ZELK_ERR_SYSTEM_GROUP);
        return -1;
    }
    // Only this group's gid record goes: another group of the same gid
    // keeps the record that names it.
    const std::string gidKey = zu::UidKey(gid);
    // The gid record goes before the name line, so a delete that fails between the two can be
    // repeated: the name is still found, and a gid record already gone is accepted. Key and value
    // lengths include the terminator.
    if (YLIBCBdbDeleteValue(pDb->pGRPGID, gidKey.c_str(), gidKey.size() + 1, key.c_str(),
                            key.size() + 1) != 0 &&
        YLIBCErrorGetCode() != YLIB_ERR_NOT_FOUND)
        return -1;
    if (zu::DeleteIfPresent(pDb->pGRPName, key) != 0 || zu::DeleteIfPresent(pDb->pGRPDesc, key) != 0)
        return -1;
    return 0;
}
