/*
 * Turns the 1 of UPDTCheckSysPartitionSize into 0, and its other answers into -1 with a message
 * for the user.
 */
#include "core/internal/log.h"
#include "updater/internal/user_message.h"
#include "updt_analysis.h"
#include "updt_report.h"

extern "C" int UPDTCheckExtractSize(const UPDTVERSION *pPatch)
{
    if (pPatch == nullptr) {
        YLOG_ERR("bad parameters");
        return -1;
    }
    if (UPDTCheckSysPartitionSize(pPatch->extractsize) == 1) return 0;
    updt::SetUserMessage(UPDT_MSG_SYS_VOLUME);
    return -1;
}
