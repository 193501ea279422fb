/*
 * Writes one group's record into an open group database, either as a new entry or in place of the
 * one stored under an old key. The name is checked and turned into a key, then the packed line
 * goes to pGRPName, the description to pGRPDesc and the link from gid to key to pGRPGID. With an
 * old key, the description is read and the new line packed before ZELKGroupDBDelete runs, because
 * the delete comes ahead of the writes.
 */
#include <strings.h>
#include <cstdlib>
#include <optional>
#include <string>

#include "accounts/internal/group_db_internal.h"
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_group.h"
#include "zelk_user.h"

namespace {

namespace zu = zelk::user;

// The gid stored in the group's line; nullopt when unreadable.
std::optional<uint32_t> stored_gid(PZELKGROUPDB pDb, const std::string &key)
{
    const auto line = zu::GetText(pDb->pGRPName, key);
    if (!line)
        return std::nullopt;
    // g stays null if unpacking fails early; ZELKGroupFree accepts that, so one call serves both
    // outcomes.
    PZELKGROUP g = nullptr;
    std::optional<uint32_t> gid;
    if (ZELKGroupDBUnpack(line->c_str(), &g) == 0)
        gid = g->gid;
    ZELKGroupFree(g);
    return gid;
}

}  // namespace

extern "C" int ZELKGroupDBSet(PZELKGROUPDB pDb, const char *szOldKey, size_t cchOldKey,
                              PZELKGROUP pGroup)
{
    if (pDb == nullptr || pGroup == nullptr || pGroup->szName == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (BlZELKGroupIsValidName(pGroup->szName) != 1) {
        YLIB_SET_ERR(ZELK_ERR_GROUP_BAD_NAME);
        return -1;
    }
    if (zu::AccountNameType(pGroup->szName) != ZELK_USER_TYPE_LOCAL) {
        YLOG_ERR("Cannot set not-local group. group name=[%s]", pGroup->szName);
        return -1;
    }
    const auto newKey = zu::UpperKey(pGroup->szName, zelk::group::kGroupKeyMax);
    if (!newKey) {
        YLOG_ERR("YLIBCUnicodeUTF8StrUpper failed, str=%s.", pGroup->szName);
        return -1;
    }
    uint32_t gid = pGroup->gid;
    bool nameOnly = false;
    std::optional<std::string> desc;
    if (szOldKey != nullptr) {
        // The key comes with its own length; the copy gives a terminated string for the calls
        // below.
        const std::string oldKey(szOldKey, cchOldKey);
        const auto oldGid = stored_gid(pDb, oldKey);
        // A system group is changed only under its own name, and then keeps
        // the gid it has; "users" is never changed.
        if (oldGid && zelk::group::IsSystemGid(*oldGid)) {
            if (oldKey != *newKey || strcasecmp(oldKey.c_str(), "users") == 0) {
                YLIB_SET_ERR(ZELK_ERR_SYSTEM_GROUP);
                return -1;
            }
            // The line is overwritten under the same key, so the delete and the pGRPGID write are
            // both skipped: the gid has not changed.
            nameOnly = true;
            gid = *oldGid;
        }
        desc = zu::GetText(pDb->pGRPDesc, oldKey);
        // A missing description is normal and leaves desc empty. Another read error stops here,
        // before anything is changed.
        if (!desc && YLIBCErrorGetCode() != YLIB_ERR_NOT_FOUND)
            return -1;
        if (desc) {
            // The text before the first colon is the group's name and is replaced; the rest is
            // kept. Renaming "staff" to "crew" turns "staff:Team" into "crew:Team".
            const size_t colon = desc->find(':');
            if (colon == std::string::npos) {
                YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
                return -1;
            }
            desc = std::string(pGroup->szName) + desc->substr(colon);
        }
        // Everything is prepared before the old group goes.
        const auto line = zelk::group::PackGroupLine(pGroup, gid);
        if (!line)
            return -1;
        if (!nameOnly && ZELKGroupDBDelete(pDb, oldKey.c_str(), oldKey.size()) != 0)
            return -1;
        if (zu::PutText(pDb->pGRPName, *newKey, *line) != 0) {
            YLOG_ERR("YLIBCBdbSet pGRPName failed, str=%s. zelkerr=0x%04X", line->c_str(),
                     YLIBCErrorGetCode());
            return -1;
        }
        if (desc && zu::PutText(pDb->pGRPDesc, *newKey, *desc) != 0)
            return -1;
    } else {
        const auto line = zelk::group::PackGroupLine(pGroup, gid);
        if (!line)
            return -1;
        if (zu::PutText(pDb->pGRPName, *newKey, *line) != 0) {
            YLOG_ERR("YLIBCBdbSet pGRPName failed, str=%s. zelkerr=0x%04X", line->c_str(),
                     YLIBCErrorGetCode());
            return -1;
        }
    }
    if (!nameOnly && zu::PutText(pDb->pGRPGID, zu::UidKey(gid), *newKey) != 0) {
        YLOG_ERR("YLIBCBdbSet pGRPGID failed. zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    return 0;
}
