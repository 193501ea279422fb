/*
 * Tells whether a share's path is on a SATA volume; failed lookups give 0.
 */
#include "shares/share_db.h"
#include "zelk_share.h"

extern "C" int BlShareIsOnSata(const char *szName)
{
    PZELKSHARE share = nullptr;
    const bool on = ZELKShareGet(szName, &share) == 0 && zelk::share::OnSataVolume(share->szPath);
    ZELKShareFree(share);
    return on ? 1 : 0;
}
