/*
 * Turns one configuration section, already hashed by key, into a share record, holding the user
 * and group tables open while it does.
 */
#include "core/internal/log.h"
#include "shares/internal/share_section.h"
#include "zelk_share.h"

extern "C" PZELKSHARE ShareAllocFromConf(const char *szName, const YLIBSZHASH *pHash)
{
    if (szName == nullptr || pHash == nullptr || pHash->nItem < 1) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    zelk::share::AccountTables accounts;
    if (!accounts.Open())
        return nullptr;
    return zelk::share::ShareFromSection(szName, pHash, &accounts);
}
