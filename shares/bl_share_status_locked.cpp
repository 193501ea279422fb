/*
 * Compares the whole status field, so another status bit alongside gives 0.
 */
#include "zelk_share.h"

int BlShareStatusLocked(ZELKSHARE_FLAGS flags)
{
    return (flags & ZELKSHARE_FLAG_STATUS_MASK) == ZELKSHARE_FLAG_ENC_LOCKED ? 1 : 0;
}
