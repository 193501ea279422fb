/*
 * Frees the single block that ZELKDiskInfoGet allocates; null is accepted.
 */
#include "zelk_disk.h"

#include <cstdlib>

extern "C" void ZELKDiskInfoFree(DISK_INFO *pInfo) { std::free(pInfo); }
