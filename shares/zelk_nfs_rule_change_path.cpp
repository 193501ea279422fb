/*
 * Moves the NFS rules of one path to another in the given file through MovePath, whose result is
 * returned; the old and new paths go through different checks first.
 */
#include "core/internal/log.h"
#include "shares/internal/nfs_exports.h"
#include "zelk_nfs.h"

int ZELKNFSRuleChangePath(const char *szFile, const char *szOldPath, const char *szNewPath)
{
    if (szFile == nullptr || szFile[0] == '\0' || !zelk::nfs::ValidDroppedPath(szOldPath) ||
        !zelk::nfs::ValidExportPath(szNewPath)) {
        YLOG_ERR("Bad Parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return zelk::nfs::MovePath(szFile, szOldPath, szNewPath);
}
