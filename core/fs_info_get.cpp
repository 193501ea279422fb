/*
 * Looks up a single mount point by giving FSInfoGetAll a list of one item. The result is that
 * call's count: 1 with a record, 0 with a null one when the point is not mounted or cannot be
 * described, -1 on failure.
 */
#include "ylib_fs.h"

#include <cstdlib>

#include "core/internal/log.h"

extern "C" int FSInfoGet(const char *szMountPath, FS_INFO **ppFSInfo)
{
    if (!szMountPath || !ppFSInfo) {
        YLOG_ERR("bad parameter");
        return -1;
    }
    *ppFSInfo = nullptr;
    YLIBSZLIST *psl = YLIBCSzListAlloc(1024);
    if (!psl)
        return -1;
    if (YLIBCSzListPush(&psl, szMountPath) < 0) {
        YLIBCSzListFree(psl);
        return -1;
    }
    FS_INFO **rg = nullptr;
    int count = FSInfoGetAll(psl, &rg);
    if (rg)
        *ppFSInfo = rg[0];
    else
        YLOG_ERR("FSInfoGetAll(): rgpFSInfo is NULL");
    // Only the pointer array goes; the record from slot 0 now belongs to the caller, who frees it
    // with FSInfoFree.
    free(rg);
    YLIBCSzListFree(psl);
    return count;
}
