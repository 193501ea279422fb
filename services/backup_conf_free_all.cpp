/*
 * Frees an array of backup records through the free function of its kind, because the void
 * pointers no longer tell the record type.
 */
#include "zelk_backup.h"

void ZELKBackupConfFreeAll(void **pSets, int count, int kind)
{
    // A count of 0 returns without releasing the array itself, so its owner must free it.
    if (pSets == nullptr || count <= 0)
        return;
    switch (kind) {
    case ZELK_BKP_KIND_NET:
        ZELKNetBkpConfFreeAll(reinterpret_cast<ZELKNETBKPCONF **>(pSets), count);
        break;
    case ZELK_BKP_KIND_LOCAL:
        ZELKLocalBkpConfFreeAll(reinterpret_cast<ZELKLOCALBKPCONF **>(pSets), count);
        break;
    case ZELK_BKP_KIND_S3:
        ZELKNetBkpS3ConfFreeAll(reinterpret_cast<ZELKNETBKPS3CONF **>(pSets), count);
        break;
    default:
        ZELKBackupLog(0, ZELK_BKP_LOG_GENERAL,
                      "%s:%d Failed to free backup conf struct due to bad backup type [%d]!",
                      __FILE_NAME__, __LINE__, kind);
        break;
    }
}
