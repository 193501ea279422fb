/*
 * Turns an array of untyped set pointers into named writes and hands them to WriteSets in one
 * call. The kind picks the struct type, its fill function, the target file and the log module
 * together.
 */
#include <vector>

#include "core/internal/log.h"
#include "services/internal/backup_conf.h"
#include "zelk_backup.h"

namespace {

using namespace ylib::backup;

template <typename Set, bool (*Fill)(const Set &, YLIBSZHASH **)>
int WriteAll(void *const *pSets, int count, const char *file, int module)
{
    std::vector<SetWrite> writes;
    for (int i = 0; i < count; ++i) {
        // The cast is unchecked: each pointer must really point to the struct that belongs to the
        // kind.
        const auto *set = static_cast<const Set *>(pSets[i]);
        // Null entries are skipped. The lambda keeps only the pointer, so the caller's sets must
        // stay alive until WriteSets returns.
        if (set != nullptr)
            writes.push_back({set->szSetName, [set](YLIBSZHASH **keys) { return Fill(*set, keys); }});
    }
    return WriteSets(file, module, writes);
}

}  // namespace

int ZELKBackupConfSetAll(void *const *pSets, int count, int kind)
{
    // Tested before the pointer, so a null array with a count of 0 succeeds.
    if (count <= 0)
        return 0;
    if (pSets == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    switch (kind) {
    case ZELK_BKP_KIND_NET:
        return WriteAll<ZELKNETBKPCONF, FillNet>(pSets, count, ZELK_NETBKP_CONF, ZELK_BKP_LOG_NET);
    case ZELK_BKP_KIND_S3:
        return WriteAll<ZELKNETBKPS3CONF, FillS3>(pSets, count, ZELK_NETBKPS3_CONF,
                                                  ZELK_BKP_LOG_S3);
    case ZELK_BKP_KIND_LOCAL:
        return WriteAll<ZELKLOCALBKPCONF, FillLocal>(pSets, count, ZELK_LOCALBKP_CONF,
                                                     ZELK_BKP_LOG_LOCAL);
    default:
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
}
