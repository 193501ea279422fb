#include "core/internal/log.h"
#include "zelk_share.h"

extern "C" int ZELKShareDBClose(PZELKSHAREDB pDb)
{
    if (pDb == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The close is where the database writes its tree.
    const int r = pDb->pBdb != nullptr ? YLIBCBdbClose(pDb->pBdb) : 0;
    delete pDb;
    return r == 0 ? 0 : -1;
}
