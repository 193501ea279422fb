/*
 * Makes a zeroed block together with its RAID UUID list. The caller gets both or null: when the
 * list cannot be made, the block is freed again. ZELKSpaceBlockFree releases the pair.
 */
#include "zelk_space.h"

#include <cstdlib>

#include "core/internal/log.h"

extern "C" ZELK_BLOCK *ZELKSpaceBlockAlloc(void)
{
    auto *block = static_cast<ZELK_BLOCK *>(std::calloc(1, sizeof(ZELK_BLOCK)));
    if (block == nullptr) {
        YLOG_ERR("failed to alloc ZELK_BLOCK, errno=%m");
        return nullptr;
    }
    block->pRaidUUIDList = YLIBCSzListAlloc(128);
    if (block->pRaidUUIDList == nullptr) {
        YLOG_ERR("failed to alloc ZELK_BLOCK, errno=%m");
        std::free(block);
        return nullptr;
    }
    return block;
}
