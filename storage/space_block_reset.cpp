#include "zelk_space.h"

#include <cstring>

#include "core/internal/log.h"

extern "C" void SpaceBlockReset(ZELK_BLOCK *pBlock)
{
    if (pBlock == nullptr) {
        YLOG_ERR("Bad parameters");
        return;
    }
    PYLIBSZLIST uuids = pBlock->pRaidUUIDList;
    std::memset(pBlock, 0, sizeof *pBlock);
    pBlock->version = ZELK_BLOCK_VERSION;
    if (uuids != nullptr)
        YLIBCSzListClear(uuids);
    else
        uuids = YLIBCSzListAlloc(128); // a reader without a list fails on its first UUID
    pBlock->pRaidUUIDList = uuids;
}
