#include "core/internal/log.h"
#include "shares/share_db.h"
#include "zelk_share.h"

namespace {

int ShareEnumTypeCallback(const ZELKSHAREENUMCB *, const ZELKSHARE *pShare, unsigned int kindMask)
{
    return ZELKShareDBEnumTypeMatched(pShare, kindMask);
}

}  // namespace

extern "C" int ZELKShareEnum(PYLIBSZLIST *ppList, unsigned int kindMask)
{
    return zelk::share::WithSharedShareDb([&](PZELKSHAREDB db) {
        const ZELKSHAREENUMCB callbacks{nullptr, ShareEnumTypeCallback, nullptr};
        const int n = ZELKShareDBEnumInternal(db, ppList, &callbacks, nullptr, kindMask);
        // A mask that can match nothing is the caller's error, whatever the
        // walk's end left in the error state.
        if (n == 0 && (kindMask == 0 || kindMask > ZELK_SHARE_KIND_ALL))
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return n;
    });
}
