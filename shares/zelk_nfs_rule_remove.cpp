/*
 * Removes a path's rules from one file: the null beside the file name takes the place of the new
 * rules in the RewriteFiles call.
 */
#include "core/internal/log.h"
#include "shares/internal/nfs_exports.h"
#include "zelk_nfs.h"

int ZELKNFSRuleRemove(const char *szFile, const char *szPath)
{
    if (szFile == nullptr || szFile[0] == '\0' || !zelk::nfs::ValidRulePath(szPath, 4096)) {
        YLOG_ERR("Bad parameters: szPath=%s", szPath != nullptr ? szPath : "");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return zelk::nfs::RewriteFiles({{szFile, nullptr}}, szPath);
}
