/*
 * Gives C callers a way to load the index switches.
 */
#include "shares/internal/index_support.h"
#include "zelk_index.h"

extern "C" void ZELKIndexSupportLoad(void) { zelk::index::LoadSwitches(); }
