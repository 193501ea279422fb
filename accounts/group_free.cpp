/*
 * Releases a group with a single free, so null is accepted.
 */
#include <cstdlib>

#include "zelk_group.h"

extern "C" void ZELKGroupFree(PZELKGROUP pGroup) { std::free(pGroup); }
