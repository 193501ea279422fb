/*
 * Appends group names from the group database to the caller's list, filtered by account type, and
 * returns how many were added. ReadGroupDb supplies the open database, and WalkNameFields passes
 * the split lines to a callback that returns false on an error.
 */
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/internal/db_table.h"
#include "accounts/internal/group_db_internal.h"
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_group.h"
#include "zelk_user.h"

namespace {

constexpr int kGroupEnumTypes = ZELK_USER_TYPE_LOCAL | ZELK_USER_TYPE_DOMAIN | ZELK_USER_TYPE_LDAP;

int enum_group_names(PZELKGROUPDB db, PYLIBSZLIST *ppList, int mask)
{
    namespace zu = zelk::user;
    int added = 0;
    const int walked = zu::WalkNameFields(
        db->pGRPName, mask,
        [&](int type, const std::vector<std::string_view> &fields) {
            // A line too short to hold a gid is passed over, whereas a gid that cannot be parsed
            // fails the call.
            if (fields.size() < 3)
                return true;
            // The gid field runs to the next ":" (or the end of the line).
            uint32_t gid = 0;
            if (!zu::ParseId(std::string(fields[2]).c_str(), &gid)) {
                YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
                return false;
            }
            // Hidden system groups are left out only when the mask asks for local groups.
            if ((mask & ZELK_USER_TYPE_LOCAL) != 0 &&
                zelk::group::HiddenSystemGroup(type, gid, fields[0]))
                return true;
            if (YLIBCSzListPush(ppList, std::string(fields[0]).c_str()) < 0) {
                YLOG_ERR("YLIBCSzListPush error. zelkerr=0x%04X", YLIBCErrorGetCode());
                return false;
            }
            ++added;
            return true;
        },
        "ZELKGroupDBGetByCursor");
    // Names pushed before a failure stay in the caller's list, although the result is -1.
    return walked < 0 ? -1 : added;
}

}  // namespace

extern "C" int ZELKGroupEnum(PYLIBSZLIST *ppList, int mask)
{
    if (ppList == nullptr || *ppList == nullptr || (mask & kGroupEnumTypes) == 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return zelk::group::ReadGroupDb(
        [&](PZELKGROUPDB db) { return enum_group_names(db, ppList, mask); });
}
