/*
 * Releases one S3 backup record, the strings first because the record holds the pointers to them.
 * A null record sets an error and frees nothing.
 */
#include <cstdlib>
#include <initializer_list>

#include "core/internal/log.h"
#include "zelk_backup.h"

void ZELKNetBkpS3ConfFree(ZELKNETBKPS3CONF *pSet)
{
    if (pSet == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return;
    }
    for (char *text : {pSet->szSetName, pSet->szAccessKey, pSet->szSecretKey, pSet->szLastBkpTime,
                       pSet->szBucket, pSet->szFolders, pSet->szApps, pSet->szDestDir,
                       pSet->szTaskId})
        std::free(text);
    std::free(pSet);
}
