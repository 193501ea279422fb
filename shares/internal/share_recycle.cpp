#include "shares/internal/share_recycle.h"

#include <strings.h>

#include "core/internal/log.h"
#include "shares/share_db.h"
#include "zelk_share.h"

namespace zelk::share {

bool IsHomeShare(const char *szShare)
{
    return szShare != nullptr && strcasecmp(szShare, "home") == 0;
}

int SetShareFlag(const char *szShare, uint32_t flag, bool blOn, bool blOnlyWhenChanged)
{
    if (szShare == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    PZELKSHARE raw = nullptr;
    if (ZELKShareGet(szShare, &raw) != 0) {
        ZELKShareFree(raw);
        return -1;
    }
    ShareBlock share(raw);
    const uint32_t before = share->flags;
    share->flags = blOn ? (before | flag) : (before & ~flag);
    if (blOnlyWhenChanged && share->flags == before) return 0;
    // The one operation that changes a share: its plug-ins, the database,
    // the Samba configuration, the share map and the follow-ups together.
    return ZELKShareSet(share->szName, share.get(), nullptr);
}

}  // namespace zelk::share
