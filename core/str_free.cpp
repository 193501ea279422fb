/*
 * Releases a text with free, so it must come from the malloc family; null is accepted.
 */
#include <cstdlib>

#include "ylib_string.h"

void YLIBCStrFree(char *sz) { std::free(sz); }
