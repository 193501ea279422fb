#include "core/internal/log.h"
#include "storage/internal/iscsi_conf.h"
#include "zelk_iscsi.h"

extern "C" int ZELKIscsiConfTargetRemove(const ISCSI_TARGET *pTarget)
{
    namespace iscsi = zelk::iscsi;
    if (pTarget == nullptr) {
        return ZELK_ISCSI_REFUSE_ARGUMENTS();
    }
    // The target lock is released before the access-list lock is taken:
    // the two are never held together. Both steps run, and a failure of
    // either fails the removal, so a caller rolling back never takes a
    // half-removed target for a removed one.
    const int section = iscsi::RemoveSection(iscsi::kTargetFile, iscsi::TargetSection(pTarget->tid));
    const int acls = iscsi::IscsiConfTargetACLsRemove(pTarget->tid);
    return section == 0 && acls == 0 ? 0 : -1;
}
