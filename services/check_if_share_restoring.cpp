/*
 * Hands the check to ZELKBkpShareWorkingCheckAndMark with the backing-up and restoring marks.
 */
#include "zelk_backup.h"

int ZELKCheckIfShareRestoring(YLIBSZLIST *pShares)
{
    return ZELKBkpShareWorkingCheckAndMark(pShares, ZELK_BKP_MARK_BACKINGUP, ZELK_BKP_MARK_RESTORING);
}
