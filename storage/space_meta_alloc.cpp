/*
 * Allocates one zeroed record, with empty texts and no next, for SpaceMetaListFree to free later.
 */
#include "zelk_space.h"

#include <cstdlib>

#include "core/internal/log.h"

extern "C" SPACE_META *SpaceMetaAlloc(void)
{
    auto *meta = static_cast<SPACE_META *>(std::calloc(1, sizeof(SPACE_META)));
    if (meta == nullptr) {
        YLOG_ERR("Failed to alloc space meta, errno=%m");
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
    }
    return meta;
}
