/*
 * Releases the three record lists of an ISCSI_CONF; the struct itself stays with the caller.
 */
#include "core/internal/log.h"
#include "storage/internal/iscsi_conf.h"
#include "zelk_iscsi.h"

extern "C" void ZELKIscsiConfFree(ISCSI_CONF *pConf)
{
    namespace iscsi = zelk::iscsi;
    if (pConf == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return;
    }
    // A list is walked only when its count is not zero, so a zeroed struct whose list heads were
    // never set up passes through.
    if (pConf->lunCount != 0)
        iscsi::FreeList<ISCSI_LUN>(pConf->lunList, pConf->lunCount);
    if (pConf->targetCount != 0)
        iscsi::FreeList<ISCSI_TARGET>(pConf->targetList, pConf->targetCount);
    if (pConf->mappingCount != 0)
        iscsi::FreeList<ISCSI_MAPPING>(pConf->mappingList, pConf->mappingCount);
}
