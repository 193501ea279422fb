/*
 * Passes 0 to the call that UPDTAllocMtdBuffer makes with 1.
 */
#include "updater/internal/mtd_buffer.h"
#include "updt_board.h"

int UPDTFreeMtdBuffer(void) { return updt::CallMtdBuffer(0); }
