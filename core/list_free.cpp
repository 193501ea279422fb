/*
 * Releases a list's block, its strings included; null is accepted.
 */
#include <cstdlib>

#include "ylib_list.h"

void YLIBCSzListFree(PYLIBSZLIST pList) { std::free(pList); }
