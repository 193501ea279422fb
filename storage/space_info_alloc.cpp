/*
 * Hands out one zero-filled space record, to be released with ZELKSpaceInfoListFree; NULL when
 * memory runs out.
 */
#include "zelk_space.h"

#include <cstdlib>

#include "core/internal/log.h"

extern "C" SPACE_INFO *ZELKSpaceInfoAlloc(void)
{
    auto *space = static_cast<SPACE_INFO *>(std::calloc(1, sizeof(SPACE_INFO)));
    if (space == nullptr)
        YLOG_DEBUG("Failed to alloc space, errno = %m");
    return space;
}
