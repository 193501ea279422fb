/*
 * Frees a block and its list, accepts null, and returns null so that a caller can clear its
 * pointer in the same statement.
 */
#include "zelk_space.h"

#include <cstdlib>

extern "C" ZELK_BLOCK *ZELKSpaceBlockFree(ZELK_BLOCK *pBlock)
{
    if (pBlock != nullptr) {
        YLIBCSzListFree(pBlock->pRaidUUIDList);
        std::free(pBlock);
    }
    return nullptr;
}
