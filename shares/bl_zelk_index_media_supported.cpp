/*
 * Gives C callers the C++ support test as 1 or 0.
 */
#include "shares/internal/index_support.h"
#include "zelk_index.h"

extern "C" int BlZELKIndexMediaSupported(void) { return zelk::index::MediaSupported() ? 1 : 0; }
