/*
 * Removes a work folder and frees its path, which must be malloc memory and is invalid afterwards.
 */
#include <cstdlib>

#include "services/internal/bkp_work.h"

int ZELKBkpTmpDirRemove(char *szPath)
{
    if (szPath == nullptr) {
        BKP_LOG("Input bad parameter.");
        return -1;
    }
    ZELKBkpRemoveDir(szPath);
    std::free(szPath);
    return 0;
}
