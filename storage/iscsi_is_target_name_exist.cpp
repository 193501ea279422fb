/*
 * Counts the targets loaded under a name filter: 0 means none, and -1 an error, so callers must
 * not treat every non-zero result as a match.
 */
#include "core/internal/log.h"
#include "storage/internal/iscsi_conf.h"
#include "zelk_iscsi.h"

extern "C" int ZELKIscsiIsTargetNameExist(const char *szTargetName)
{
    if (szTargetName == nullptr) {
        return ZELK_ISCSI_REFUSE_ARGUMENTS();
    }
    ISCSI_CONF_FILTER filter{};
    filter.flags = ZELK_ISCSI_LOAD_TARGET | ZELK_ISCSI_FILTER_TARGET_NAME;
    filter.szTargetName = szTargetName;
    ISCSI_CONF conf{};
    if (ZELKIscsiConfGet(&filter, &conf) != 0) {
        YLOG_ERR("Failed to get config");
        return -1;
    }
    // Read before the free, which takes the conf apart.
    const int count = conf.targetCount;
    ZELKIscsiConfFree(&conf);
    return count;
}
