#include "core/internal/log.h"
#include "shares/internal/share_recycle.h"
#include "ylib_info.h"
#include "zelk_share.h"

extern "C" int ZELKShareRecycleStatusSet(const char *szShare, int blOn)
{
    YLIB_CHECK_ARG(((void *)0) != szShare, -1);
    // The personal-folder share has no record of its own to carry the flag.
    if (zelk::share::IsHomeShare(szShare))
        return YLIBCINFOSetKeyValue("enable_homeshare_recyclebin", blOn == 1 ? "yes" : "no") == 0
                   ? 0
                   : -1;
    return zelk::share::SetShareFlag(szShare, ZELKSHARE_FLAG_RECYCLE, blOn == 1, false);
}
