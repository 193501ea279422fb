/*
 * Passes 1 to the call that UPDTFreeMtdBuffer makes with 0.
 */
#include "updater/internal/mtd_buffer.h"
#include "updt_board.h"

int UPDTAllocMtdBuffer(void) { return updt::CallMtdBuffer(1); }
