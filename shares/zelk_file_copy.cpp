/*
 * Copies one file under a UmaskZero, then, when options are given, clears the source's archive bit
 * and runs the ACL tool on the destination.
 */
#include "zelk_file_copy.h"

#include "core/internal/log.h"
#include "shares/internal/file_copy.h"
#include "ylib_proc.h"
#include "zelk_backup.h"
#include "zelk_ea.h"

extern "C" int ZELKFileCopy(const char *szSrc, const char *szDst, const ZELKCOPYOPT *pOpt)
{
    int result;
    {
        // The inner block destroys mask first, so the tool below does not start under it.
        zelk::copy::UmaskZero mask;
        result = ZELKFileICopy(szSrc, szDst, pOpt, -1, 1);
    }
    if (result != 0 || pOpt == nullptr)
        return result;
    if (pOpt->blClearArchiveBit)
        (void)ZELKBackupCleanFileArchiveBit(szSrc);
    if (pOpt->blEnforceInherit) {
        const int status = YLIBCProcExec(ZELK_EA_ACL_TOOL, "-enforce-inherit", szDst, nullptr);
        if (status < 0 || status == 255)
            YLOG_ERR("Failed to enforce ACL inheritance into [%s]", szDst);
    }
    return 0;
}
