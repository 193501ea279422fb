/*
 * Locks a whole partition by passing 1 to the shared lock routine.
 */
#include "zelk_mtd.h"

int ZELKMTDLockPartition(const char *szDevice) { return ZELKMTDILock(szDevice, 1); }
