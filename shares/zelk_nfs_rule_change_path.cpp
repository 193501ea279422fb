#include <cstring>
#include <memory>

#include "core/internal/log.h"
#include "shares/internal/nfs_exports.h"
#include "zelk_nfs.h"

int ZELKNFSRuleChangePath(const char *szFile, const char *szOldPath, const char *szNewPath)
{
    if (szFile == nullptr || szFile[0] == '\0' || !zelk::nfs::ValidRulePath(szOldPath) ||
        !zelk::nfs::ValidRulePath(szNewPath)) {
        YLOG_ERR("Bad Parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    PZELKNFSRULES raw = nullptr;
    const int found = ZELKNFSRuleGet(szFile, szOldPath, &raw);
    if (found < 0) {
        YLOG_ERR("Failed to get NFS rule by %s", szOldPath);
        return -1;
    }
    if (found == 0)
        return 0;
    std::unique_ptr<ZELKNFSRULES, decltype(&ZELKNFSRuleFree)> rules(raw, &ZELKNFSRuleFree);
    std::memcpy(rules->szPath, szNewPath, std::strlen(szNewPath) + 1);
    if (ZELKNFSRuleSet(szOldPath, rules.get()) != 0) {
        YLOG_ERR("Failed to set path NFS rule from %s to %s", szOldPath, szNewPath);
        return -1;
    }
    return 0;
}
