/*
 * Stores one section in the share database by its type: 1 writes the list under the section name,
 * 0 passes the hash to StoreShareSection, and another type is refused.
 */
#include "core/internal/log.h"
#include "shares/internal/share_section.h"
#include "zelk_share.h"

extern "C" int ShareDBSetOne(PZELKSHAREDB pDb, const YLIBSZLIST *pList, const YLIBSZHASH *pHash,
                             const char *szSection, int secType)
{
    if (pDb == nullptr || szSection == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (secType == 1) {
        // A missing or empty list is refused before anything is written under szSection.
        if (pList == nullptr || pList->nItem < 1)
            return -1;
        if (YLIBCListDBSet(pDb->pBdb, szSection, pList) != 0) {
            YLOG_ERR("YLIBCListDBSet [%s] failed. zelkerr=0x%04X", szSection, YLIBCErrorGetCode());
            return -1;
        }
        return 0;
    }
    if (secType == 0)
        return zelk::share::StoreShareSection(pDb, pHash, szSection, nullptr);
    YLIB_SET_ERR(YLIB_ERR_SECTION);
    YLOG_ERR("section type is unexpected! iSecType=%d", secType);
    return -1;
}
