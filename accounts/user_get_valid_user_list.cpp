#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserGetValidUserList(char *const *ppszName, char **pszBuf, size_t *pcbBuf)
{
    if (ppszName == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    PZELKUSERDB db = ZELKUserDBOpen();
    if (db == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    const int r = ZELKUserIGetValidUserList(ppszName, pszBuf, pcbBuf, nullptr, db);
    ZELKUserDBClose(db);
    return r;
}
