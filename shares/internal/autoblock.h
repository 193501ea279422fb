// The deny file's walk on a descriptor the caller already holds locked, so
// an adder can keep its lock from reading the old records to the rename.
#pragma once

#include "zelk_autoblock.h"

namespace ylib::autoblock {

static_assert(sizeof(ZELKAUTOBLOCKREC) == 44, "the deny file's records are 44 bytes");

// Walks pProc->size bytes of fd (the per-record operation already checked).
// The result of AutoBlockIMmapProcess.
int WalkLocked(const ZELKAUTOBLOCKPROC &proc, int fd, PFN_ZELK_AUTOBLOCK_REC pfn, int fdOut, void *pArgs);

// The per-record operation of op, or nullptr (0x0D00) when op or its
// arguments are not usable.
PFN_ZELK_AUTOBLOCK_REC OperationOf(const ZELKAUTOBLOCKPROC &proc, int fdOut, const void *pArgs);

} // namespace ylib::autoblock
