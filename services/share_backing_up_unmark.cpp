/*
 * Hands the share list to the common unmark call, which is told no kind of mark.
 */
#include "zelk_backup.h"

int ZELKShareBackingUpUnmark(YLIBSZLIST *pShares)
{
    return ZELKBkpShareWorkingUnmark(pShares);
}
