/*
 * Resizes a heap block and frees the old one when that fails, so a caller may overwrite its only
 * pointer with the result.
 */
#include <cstdlib>

#include "ylib_mem.h"

void *reallocf(void *pBlock, size_t cbNew)
{
    if (cbNew == 0) {
        std::free(pBlock);
        return nullptr;
    }
    if (!pBlock)
        return std::malloc(cbNew);
    void *grown = std::realloc(pBlock, cbNew);
    if (!grown)
        std::free(pBlock);
    return grown;
}
