/*
 * Unlocks through the routine that also locks, by passing it 0.
 */
#include "updt_patchinfo.h"

int UPDTUnlockFlash(void) { return UPDTLockAll(0); }
