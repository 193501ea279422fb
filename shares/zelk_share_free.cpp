/*
 * Releases a share block with free(), so pShare must be malloc-family memory or null.
 */
#include <cstdlib>

#include "zelk_share.h"

void ZELKShareFree(PZELKSHARE pShare) { std::free(pShare); }
