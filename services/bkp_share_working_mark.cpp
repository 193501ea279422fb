/*
 * Writes the marks straight to the working list's fixed path, with no WorkingList session and no
 * conflict check here.
 */
#include "services/internal/bkp_work.h"

int ZELKBkpShareWorkingMark(YLIBSZLIST *pShares, const char *szMark)
{
    if (pShares == nullptr || szMark == nullptr) {
        BKP_LOG("Input bad parameter.");
        return -1;
    }
    return ylib::backup::MarkShares(ZELK_BKP_SHARE_WORKING_LIST, pShares, szMark);
}
