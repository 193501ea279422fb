#include "accounts/internal/domain_admin.h"

#include <cstring>
#include <strings.h>

#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "ylib_string.h"
#include "zelk_group.h"

namespace zelk::group {

int DomainAdminListsFromGlobal(const YLIBSZLIST *pGlobal, PYLIBSZLIST *ppGroups,
                               PYLIBSZLIST *ppUsers)
{
    for (int i = 1; i < pGlobal->nItem; ++i) {
        ylib::SzListPtr pair(YLIBCSzListAlloc(512));
        if (!pair) {
            YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
            return -1;
        }
        if (ylib::WithBlockAddress(pair, [&](YLIBSZLIST **pp) {
                return YLIBCStrSepPair(pGlobal->item[i], pp);
            }) != 0 ||
            pair->nItem < 2 || std::strcmp(pair->item[0], "admin users") != 0)
            continue;
        ylib::SzListPtr entries(YLIBCSzListAlloc(512));
        if (!entries ||
            ylib::WithBlockAddress(entries, [&](YLIBSZLIST **pp) {
                return YLIBCStrTok(pair->item[1], ",", pp);
            }) < 0) {
            if (!entries)
                YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
            return -1;
        }
        for (int e = 0; e < entries->nItem; ++e) {
            const char *entry = entries->item[e];
            const int pushed = entry[0] == '@' ? YLIBCSzListPush(ppGroups, entry + 1)
                                               : YLIBCSzListPush(ppUsers, entry);
            if (pushed < 0)
                return -1;
        }
        return 0;
    }
    return 0;
}

int DomainAdminListed(const char *szUser, const YLIBSZLIST *pUsers, const YLIBSZLIST *pGroups)
{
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
