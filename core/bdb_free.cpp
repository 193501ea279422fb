/*
 * Gives back a buffer from the get calls through free; null does nothing.
 */
#include <cstdlib>

#include "ylib_bdb.h"

extern "C" void YLIBCBdbFree(void *pData)
{
    std::free(pData);
}
