/*
 * Splits the "admin users" entry into a user list and a group list, then tests one user against
 * both. The two functions share no state: the caller owns the lists, fills them with
 * DomainAdminListsFromGlobal and hands them to DomainAdminListed. A -1 from either is a failure
 * and must not be read as "no administrator".
 */
#include "accounts/internal/domain_admin.h"

#include <cstring>
#include <string_view>
#include <strings.h>

#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "core/internal/smb_list.h"
#include "ylib_string.h"
#include "zelk_group.h"

namespace zelk::group {

int DomainAdminListsFromGlobal(const YLIBSZLIST *pGlobal, PYLIBSZLIST *ppGroups,
                               PYLIBSZLIST *ppUsers)
{
    constexpr std::string_view kBlanks = " \t\r\n";
    for (int i = 1; i < pGlobal->nItem; ++i) {
        const std::string_view item = pGlobal->item[i];
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string_view key = item.substr(0, eq);
        const size_t kb = key.find_first_not_of(kBlanks);
        // An all-blank key becomes empty here, because npos must not reach substr as a start.
        // "\tadmin users " is cut to "admin users".
        key = kb == std::string_view::npos
                  ? std::string_view()
                  : key.substr(kb, key.find_last_not_of(kBlanks) - kb + 1);
        if (key != "admin users")
            continue;
        // The value as the file service reads it: "@CORP\Domain Admins"
        // is one group, whether quoted or not in the file.
        for (const auto &entry : ylib::smb::SplitList(item.substr(eq + 1))) {
            const int pushed = entry[0] == '@' ? YLIBCSzListPush(ppGroups, entry.c_str() + 1)
                                               : YLIBCSzListPush(ppUsers, entry.c_str());
            if (pushed < 0)
                return -1;
        }
        // The first "admin users" item decides; a later one is not read.
        return 0;
    }
    return 0;
}

int DomainAdminListed(const char *szUser, const YLIBSZLIST *pUsers, const YLIBSZLIST *pGroups)
{
    // Tried first, so a user listed by name gets 1 even when the name service cannot give the
    // groups.
    if (YLIBCSzListCaseFind(pUsers, szUser) >= 0)
        return 1;
    ylib::SzListPtr mine(YLIBCSzListAlloc(512));
    if (!mine) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    if (ylib::WithBlockAddress(mine, [&](YLIBSZLIST **pp) {
            return ZELKGroupInfoGetList(szUser, pp, 1);
        }) != 0)
        return -1;
    for (int i = 0; i < mine->nItem; ++i)
        for (int g = 0; g < pGroups->nItem; ++g)
            if (strcasecmp(mine->item[i], pGroups->item[g]) == 0)
                return 1;
    return 0;
}

}  // namespace zelk::group
