/*
 * Normal means no status bit set; flags outside the mask are ignored.
 */
#include "zelk_share.h"

int BlShareStatusNormal(ZELKSHARE_FLAGS flags) { return (flags & ZELKSHARE_FLAG_STATUS_MASK) == 0 ? 1 : 0; }
