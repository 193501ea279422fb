/*
 * Locks the flash through UPDTLockAll and passes its result on: 0, or -1 at the first failure.
 */
#include "updt_patchinfo.h"

int UPDTLockFlash(void) { return UPDTLockAll(1); }
