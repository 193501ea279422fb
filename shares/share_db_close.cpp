#include "core/internal/log.h"
#include "shares/internal/share_set_batch.h"
#include "zelk_share.h"

extern "C" int ZELKShareDBClose(PZELKSHAREDB pDb)
{
    if (pDb == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // A handle on the table a batch holds: the batch writes and closes it.
    auto *const batch = zelk::share::set::ShareSetBatch::Current();
    if (batch != nullptr && batch->ReturnDb(pDb))
        return 0;
    // The close is where the database writes its tree.
    const int r = pDb->pBdb != nullptr ? YLIBCBdbClose(pDb->pBdb) : 0;
    delete pDb;
    return r == 0 ? 0 : -1;
}
