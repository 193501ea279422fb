/*
 * Hands the same rules for one path to both the exports file and its map in a single rewrite. Null
 * rules skip the rule check and are passed on as null.
 */
#include "core/internal/log.h"
#include "shares/internal/nfs_exports.h"
#include "zelk_nfs.h"

int ZELKNFSRuleSet(const char *szPath, const ZELKNFSRULES *pRules)
{
    if (!zelk::nfs::ValidDroppedPath(szPath, 4096) ||
        (pRules != nullptr && !zelk::nfs::ValidRules(*pRules))) {
        YLOG_ERR("Bad parameters: szPath=%s", szPath != nullptr ? szPath : "");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return zelk::nfs::RewriteFiles({{ZELK_NFS_EXPORTS, pRules}, {ZELK_NFS_EXPORTS_MAP, pRules}}, szPath);
}
