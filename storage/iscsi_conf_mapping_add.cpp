/*
 * Stores which LUN number a LUN takes on a target, as a section named by tid and lid.
 */
#include "core/internal/log.h"
#include "storage/internal/iscsi_conf.h"
#include "zelk_iscsi.h"

extern "C" int ZELKIscsiConfMappingAdd(int tid, int lid, int lun)
{
    namespace iscsi = zelk::iscsi;
    // Ids start at 1, while the LUN number may be 0.
    if (tid < 1 || tid > ZELK_ISCSI_TID_MAX || lid < 1 || lid > ZELK_ISCSI_LID_MAX || lun < 0 ||
        lun > ZELK_ISCSI_LUN_MAX) {
        return ZELK_ISCSI_REFUSE_ARGUMENTS();
    }
    iscsi::SectionPairs pairs;
    pairs.Number("tid", tid);
    pairs.Number("lid", lid);
    pairs.Number("lun", lun);
    return iscsi::PutSection(iscsi::kMappingFile, iscsi::MappingSection(tid, lid), pairs);
}
