#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int USERIPushDomainUser(const char *szName, PYLIBSZLIST *ppList, PYLIBSZHASH *ppHash)
{
    if (szName == nullptr || ppList == nullptr || *ppList == nullptr || ppHash == nullptr ||
        *ppHash == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (zelk::user::AccountNameType(szName) != ZELK_USER_TYPE_DOMAIN ||
        YLIBCSzHashGetValue(*ppHash, szName) != nullptr)
        return 0;
    if (YLIBCSzHashSetValue(ppHash, szName, "") < 0) {
        YLOG_ERR("HashSetValue %s fail", szName);
        return -1;
    }
    if (YLIBCSzListPush(ppList, szName) < 0) {
        YLOG_ERR("ListPush %s fail", szName);
        return -1;
    }
    return 1;
}
