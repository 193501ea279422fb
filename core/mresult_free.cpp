/*
 * Releases the record with free, matching its calloc; null does nothing.
 */
#include <cstdlib>

#include "ylib_mresult.h"

void YLIBCMResultFree(PYLIBMRESULT pMResult) { std::free(pMResult); }
