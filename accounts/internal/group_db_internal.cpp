/*
 * Reads, packs and rewrites group records for the group operations. ReadGroupDb lends an open
 * database to a callback under locks. StoreGroupMembers takes the stored line, puts the caller's
 * members into it by way of PackGroupLine, and writes it back under the same key. The caller of
 * StoreGroupMembers supplies the open database and its locking.
 */
#include "accounts/internal/group_db_internal.h"

#include "accounts/internal/db_tables.h"
#include "accounts/internal/locked_read.h"

#include <cstdlib>
#include <strings.h>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_user.h"

namespace zelk::group {

bool HiddenSystemGroup(int type, uint32_t gid, std::string_view name)
{
    if (type != ZELK_USER_TYPE_LOCAL || gid == UINT32_MAX || gid > 65535 || gid == 102)
        return false;
    if (name == "users")
        return false;
    // The length is compared first because a string_view need not end in a zero; it also keeps
    // longer names such as "administrators2" from matching.
    return !(name.size() == 14 && strncasecmp(name.data(), "administrators", 14) == 0);
}

GroupRecordPtr ReadGroup(const char *szName)
{
    PZELKGROUP raw = nullptr;
    const int r = ZELKGroupGet(szName, &raw);
    // Ownership is taken before the result is checked, so a record left by a failed call is freed
    // too.
    GroupRecordPtr group(raw);
    if (r != 0)
        group.reset();
    return group;
}

int ReadGroupDb(const std::function<int(PZELKGROUPDB)> &read)
{
    return zelk::user::ReadUnderSharedLocks(YLIB_LOCK_PW | YLIB_LOCK_GR, ZELKGroupDBOpen,
                                            ZELKGroupDBClose, read);
}

std::optional<std::string> PackGroupLine(PZELKGROUP pGroup, uint32_t gid)
{
    struct group entry {};
    if (ZELKGroupToUnixGroup(pGroup, &entry) != 0) {
        YLOG_ERR("ZELKGroupToUnixGroup failed. zelkerr=0x%04X", YLIBCErrorGetCode());
        return std::nullopt;
    }
    // Set after the conversion, which fills the entry from the record and would otherwise
    // overwrite it.
    entry.gr_gid = gid;
    char *buf = nullptr;
    size_t cb = 0;
    if (ZELKGroupDBPackFromUnix(&entry, &buf, &cb) < 0) {
        YLOG_ERR("ZELKGroupDBPackFromUnix failed. zelkerr=0x%04X", YLIBCErrorGetCode());
        std::free(buf);
        return std::nullopt;
    }
    std::string line(buf);
    std::free(buf);
    return line;
}

int StoreGroupMembers(PZELKGROUPDB pDb, const std::string &key, PZELKGROUP pGroup)
{
    namespace zu = zelk::user;
    if (pDb == nullptr || pGroup == nullptr || pGroup->szName == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const auto stored = zu::GetText(pDb->pGRPName, key);
    if (!stored) {
        // The table's general "not found" becomes the group error; other read errors stay as they
        // are.
        if (YLIBCErrorGetCode() == YLIB_ERR_NOT_FOUND)
            YLIB_SET_ERR(ZELK_ERR_GROUP_NOT_FOUND);
        return -1;
    }
    PZELKGROUP raw = nullptr;
    const int unpacked = ZELKGroupDBUnpack(stored->c_str(), &raw);
    const GroupRecordPtr old(raw);
    if (unpacked != 0)
        return -1;
    // The stored name and gid, never the caller's: only the members change.
    ZELKGROUP changed = *pGroup;
    // The copy is shallow: the name is borrowed from old and the members from pGroup, so both must
    // outlive the packing and nothing in changed is freed.
    changed.szName = old->szName;
    const auto line = PackGroupLine(&changed, old->gid);
    if (!line)
        return -1;
    if (zu::PutText(pDb->pGRPName, key, *line) != 0) {
        YLOG_ERR("YLIBCBdbSet pGRPName failed, str=%s. zelkerr=0x%04X", line->c_str(),
                 YLIBCErrorGetCode());
        return -1;
    }
    return 0;
}

void MarkGroupDbForRebuild(PZELKGROUPDB pDb)
{
    if (pDb != nullptr)
        zelk::user::MarkTablesForRebuild(zelk::user::SlotsOf(pDb, kGroupTables));
}

}  // namespace zelk::group
