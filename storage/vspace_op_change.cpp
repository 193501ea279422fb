/*
 * Runs the change operation of each layer in the mask, in table order. A failure is logged, but
 * the following layers still get their turn and the result stays 0.
 */
#include "core/internal/log.h"
#include "storage/internal/vspace_table.h"

extern "C" int VSpaceOpChange(SPACE_INFO *pSpace, int flags, const char *szNewReference,
                              const char *szOldRaidUUID, const char *szNewRaidUUID, int mask)
{
    for (const VSPACE_IMPL &row : ylib::vspace::Rows()) {
        if ((row.type & mask) == 0)
            continue;
        VSPACE_CHANGE_ARG arg{flags, pSpace, szOldRaidUUID, szNewRaidUUID, szNewReference};
        // A missing operation is treated like one that answers VSPACE_OP_ABSENT.
        const int rc = row.change != nullptr ? row.change(&arg) : VSPACE_OP_ABSENT;
        // A layer that has nothing to change has no change operation.
        if (rc < 0 && rc != VSPACE_OP_ABSENT)
            YLOG_ERR("Failed to change on vspace [%s] of space [%s]", row.szName,
                     pSpace != nullptr ? pSpace->szPath : "");
    }
    return 0;
}
