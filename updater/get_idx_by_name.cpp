/*
 * Finds a partition's index by scanning the entries in order: the first match wins, and a null
 * argument or unknown name is logged and gives -1.
 */
#include <syslog.h>

#include "updater/internal/op_log.h"
#include "updater/internal/part_name.h"
#include "updt_patchinfo.h"

int GetIdxByName(const char *szName, const FISENTRY *pEntries, int nEntries)
{
    if (szName == nullptr || pEntries == nullptr) {
        UPDT_LOG_OP("parameter error");
        return -1;
    }
    for (int i = 0; i < nEntries; ++i) {
        if (updt::FisEntryNameIs(pEntries[i], szName))
            return i;
    }
    UPDT_LOG_OP("unknown partition name [%s]", szName);
    return -1;
}
