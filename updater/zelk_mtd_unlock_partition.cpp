/*
 * Unlocks a whole partition by passing 0 to the shared lock routine.
 */
#include "zelk_mtd.h"

int ZELKMTDUnlockPartition(const char *szDevice) { return ZELKMTDILock(szDevice, 0); }
