/*
 * Stores an initiator's authority on a target as one section of the access-list file, named by the
 * target id and the initiator IQN together.
 */
#include "core/internal/log.h"
#include "storage/internal/iscsi_conf.h"
#include "zelk_iscsi.h"

extern "C" int ZELKIscsiConfACLAdd(int tid, const char *szInitiatorIqn, int authority)
{
    namespace iscsi = zelk::iscsi;
    // The null test must stay ahead of InitiatorIqnWritable, which receives the pointer.
    if (tid < 1 || tid > ZELK_ISCSI_TID_MAX || szInitiatorIqn == nullptr ||
        !iscsi::InitiatorIqnWritable(szInitiatorIqn) || authority < 0 ||
        authority > ZELK_ISCSI_AUTHORITY_MAX) {
        return ZELK_ISCSI_REFUSE_ARGUMENTS();
    }
    iscsi::SectionPairs pairs;
    pairs.Number("authority", authority);
    return iscsi::PutSection(iscsi::kAclFile, iscsi::AclSection(tid, szInitiatorIqn), pairs);
}
