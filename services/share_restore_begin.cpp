/*
 * Marks the shares as restoring, with the backing-up mark given as the one to check.
 */
#include "zelk_backup.h"

int ZELKShareRestoreBegin(YLIBSZLIST *pShares)
{
    return ZELKBkpShareWorkingCheckAndMark(pShares, ZELK_BKP_MARK_RESTORING, ZELK_BKP_MARK_BACKINGUP);
}
