/*
 * Deletes a LUN's section from the LUN file; only the lid of the record is read.
 */
#include "core/internal/log.h"
#include "storage/internal/iscsi_conf.h"
#include "zelk_iscsi.h"

extern "C" int ZELKIscsiConfLUNRemove(const ISCSI_LUN *pLun)
{
    if (pLun == nullptr) {
        return ZELK_ISCSI_REFUSE_ARGUMENTS();
    }
    return zelk::iscsi::RemoveSection(zelk::iscsi::kLunFile, zelk::iscsi::LunSection(pLun->lid));
}
