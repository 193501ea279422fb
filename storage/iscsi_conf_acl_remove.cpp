/*
 * Deletes the access-list section of one target id and initiator IQN, with the limits used when
 * adding, so both calls form the section name alike.
 */
#include "core/internal/log.h"
#include "storage/internal/iscsi_conf.h"
#include "zelk_iscsi.h"

extern "C" int ZELKIscsiConfACLRemove(int tid, const char *szInitiatorIqn)
{
    namespace iscsi = zelk::iscsi;
    if (tid < 1 || tid > ZELK_ISCSI_TID_MAX || szInitiatorIqn == nullptr ||
        !iscsi::InitiatorIqnWritable(szInitiatorIqn)) {
        return ZELK_ISCSI_REFUSE_ARGUMENTS();
    }
    return iscsi::RemoveSection(iscsi::kAclFile, iscsi::AclSection(tid, szInitiatorIqn));
}
