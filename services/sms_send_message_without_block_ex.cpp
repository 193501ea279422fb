#include <cerrno>
#include <unistd.h>

#include "core/internal/log.h"
#include "ylib_lock.h"
#include "ylib_proc.h"
#include "zelk_sms.h"

void ZELKSmsSendMessageWithoutBlockEx(const char *szTag, PYLIBSZHASH *ppshValues,
                                      const ZELKSMS *pSms, int nClass, int nPrefixMode)
{
    if (szTag == nullptr || szTag[0] == '\0')
        return;
    const int forked = YLIBCProcForkNoWaitChild();
    if (forked < 0) {
        YLOG_ERR("Failed to fork(). errno=[%d/%m]", errno);
        return;
    }
    if (forked > 0)
        return;
    // The detached process: the parent's lock files are not its to hold.
    YLIBCFileLockCloseAll();
    ZELKSmsSendMessageEx(szTag, ppshValues, pSms, nClass, nPrefixMode);
    _exit(0);
}
