/*
 * Frees count S3 records, then the array holding them.
 */
#include <cstdlib>

#include "core/internal/log.h"
#include "zelk_backup.h"

void ZELKNetBkpS3ConfFreeAll(ZELKNETBKPS3CONF **pSets, int count)
{
    if (pSets == nullptr || count <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return;
    }
    for (int i = 0; i < count; ++i) {
        // A null record is skipped here because ZELKNetBkpS3ConfFree would set an error for it.
        if (pSets[i] != nullptr)
            ZELKNetBkpS3ConfFree(pSets[i]);
        pSets[i] = nullptr;
    }
    std::free(pSets);
}
