/*
 * Frees the whole hash, strings included, as it is one block; null is allowed.
 */
#include <cstdlib>

#include "ylib_hash.h"

void YLIBCSzHashFree(PYLIBSZHASH pHash) { std::free(pHash); }
