/*
 * Switches a share's recycle admin flag, on only for blOn exactly 1; a home share is skipped with
 * success.
 */
#include "core/internal/log.h"
#include "shares/internal/share_recycle.h"
#include "zelk_share.h"

extern "C" int ZELKShareRecycleAdminOnlySet(const char *szShare, int blOn)
{
    YLIB_CHECK_ARG(((void *)0) != szShare, -1);
    if (zelk::share::IsHomeShare(szShare)) return 0;
    return zelk::share::SetShareFlag(szShare, ZELKSHARE_FLAG_RECYCLE_ADMIN, blOn == 1, true);
}
