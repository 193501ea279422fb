#include "accounts/internal/user_lookup.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserGetValidUserList(char *const *ppszName, char **pszBuf, size_t *pcbBuf)
{
    if (ppszName == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Under "pw" shared, as every reader of the user database: a batch that
    // is rewriting the tables is never read half-way. A caller that holds
    // "pw" itself (a group change) only adds a count to its own lock.
    return zelk::user::ReadUserDb([&](PZELKUSERDB db) {
        return ZELKUserIGetValidUserList(ppszName, pszBuf, pcbBuf, nullptr, db);
    });
}
