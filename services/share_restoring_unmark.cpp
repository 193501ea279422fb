/*
 * Uses the same unmark call as the backup side, with the list alone.
 */
#include "zelk_backup.h"

int ZELKShareRestoringUnmark(YLIBSZLIST *pShares)
{
    return ZELKBkpShareWorkingUnmark(pShares);
}
