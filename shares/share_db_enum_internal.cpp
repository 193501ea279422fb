/*
 * Walks the share records, adds the names a caller's filter accepts to a string list and returns
 * how many it added.
 */
#include <cerrno>

#include "core/internal/log.h"
#include "shares/share_db.h"
#include "zelk_share.h"

extern "C" int ZELKShareDBEnumInternal(PZELKSHAREDB pDb, PYLIBSZLIST *ppList,
                                       const ZELKSHAREENUMCB *pCb, void *pArg,
                                       unsigned int kindMask)
{
    // The begin and end callbacks come as a pair or not at all.
    if (pDb == nullptr || ppList == nullptr || *ppList == nullptr || pCb == nullptr ||
        pCb->pfnFilter == nullptr || (pCb->pfnBegin == nullptr) != (pCb->pfnEnd == nullptr)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (pCb->pfnBegin != nullptr && pCb->pfnBegin(pCb, pArg) != 0)
        return -1;
    // One block serves every record and is freed once after the walk.
    PZELKSHARE share = nullptr;
    int count = 0;
    const int walked = zelk::share::WalkShareDb(pDb, true, [&](const auto &rec) {
        if (ZELKShareDBUnPack(rec.value, rec.cbValue, &share) != 0)
            return -1;
        // The filter answers 0 for a match; anything else, an error included, just skips the
        // share.
        if (pCb->pfnFilter(pCb, share, kindMask) != 0)
            return 0;
        if (YLIBCSzListPush(ppList, share->szName) < 0) {
            syslog(LOG_WARNING, "%s:%d YLIBCSzListPush error. errno=%d/%m", __FILE_NAME__,
                   __LINE__, errno);
            return -1;
        }
        ++count;
        return 0;
    });
    ZELKShareFree(share);
    if (pCb->pfnEnd != nullptr)
        pCb->pfnEnd(pCb, pArg);
    // After a failed walk the names already pushed stay in the list.
    return walked == 0 ? count : -1;
}
