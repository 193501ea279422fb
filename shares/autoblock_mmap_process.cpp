#include "core/internal/log.h"
#include "shares/internal/autoblock.h"
#include "zelk_autoblock.h"

extern "C" int AutoBlockIMmapProcess(const ZELKAUTOBLOCKPROC *pProc, int fdOut, void *pArgs)
{
    if (pProc == nullptr || pProc->size < 1 || pProc->szPath == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The operation is checked before the file is locked, so a bad request
    // never holds up another process.
    const PFN_ZELK_AUTOBLOCK_REC pfn = ylib::autoblock::OperationOf(*pProc, fdOut, pArgs);
    if (pfn == nullptr)
        return -1;
    const int fd = AutoBlockIFileOpen(pProc->szPath, pProc->openFlags, pProc->lockOp);
    if (fd < 0)
        return -1;
    const int result = ylib::autoblock::WalkLocked(*pProc, fd, pfn, fdOut, pArgs);
    AutoBlockIFileClose(fd);
    return result;
}
