/*
 * Appends a group's members to the caller's list. For "users" they come from the enumeration of
 * local users; for another group, ReadGroup gives the stored members, ZELKUserGetValidUserList
 * reduces them to one comma-separated text, and that is split into a list.
 */
#include <cstdlib>
#include <memory>
#include <strings.h>
#include <vector>

#include "accounts/internal/group_db_internal.h"
#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "ylib_string.h"
#include "zelk_group.h"
#include "zelk_user.h"

namespace {

// The joined text is released with free, so the default delete of unique_ptr would not match.
struct MemberTextFree {
    void operator()(char *p) const { std::free(p); }
};

// The group's members that are still valid users, in a list of their own.
int valid_members_of(const char *szGroupName, ylib::SzListPtr &out)
{
    const auto group = zelk::group::ReadGroup(szGroupName);
    if (!group)
        return -1;
    char *raw = nullptr;
    size_t cb = 0;
    const int r = ZELKUserGetValidUserList(group->ppszMember, &raw, &cb);
    // The text is owned before r is tested, so it is released on failure too.
    std::unique_ptr<char, MemberTextFree> joined(raw);
    if (r != 0 || !joined)
        return -1;
    return ylib::WithBlockAddress(out, [&](YLIBSZLIST **pp) {
        return YLIBCStrSep(joined.get(), ",", pp);
    }) < 0 ? -1 : 0;
}

}  // namespace

extern "C" int ZELKGroupListMember(const char *szGroupName, PYLIBSZLIST *ppList)
{
    if (szGroupName == nullptr || ppList == nullptr || *ppList == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Members are gathered in a private list first, so a failure while gathering leaves the
    // caller's list as it was.
    ylib::SzListPtr members(YLIBCSzListAlloc(512));
    if (!members) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    // "users" holds every local user whatever "/etc/group" lists.
    if (strcasecmp(szGroupName, "users") == 0) {
        if (ylib::WithBlockAddress(members, [](YLIBSZLIST **pp) {
                return ZELKUserEnum(pp, ZELK_USER_TYPE_LOCAL);
            }) < 0)
            return -1;
    } else if (valid_members_of(szGroupName, members) != 0) {
        return -1;
    }
    for (int i = 0; i < members->nItem; ++i) {
        // Empty names are dropped here. If a push fails, the names already added stay in the
        // caller's list.
        if (members->item[i][0] != '\0' && YLIBCSzListPush(ppList, members->item[i]) < 0)
            return -1;
    }
    return 0;
}
