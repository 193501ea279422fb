#include "zelk_ea.h"

#include "core/internal/log.h"
#include "shares/internal/ea_follow.h"
#include "shares/internal/ea_side.h"

extern "C" int EADirPrepare(int mode, const char *szPath, char *szOut, int cbOut)
{
    if (szPath == nullptr || szOut == nullptr || cbOut <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (EADirPath(mode, szPath, szOut, static_cast<size_t>(cbOut)) != 0) {
        YLOG_ERR("Failed to get EA path of %s.\n", szPath);
        return -1;
    }
    if (!zelk::ea::PathExists(szOut))
        return EAMkdir(mode == 0, szOut) == 0 ? 0 : -1;
    if (mode != 0)
        return 0;
    // A per-file side folder always starts empty: what an earlier file of
    // the same name left there is not this file's.
    if (!zelk::ea::RemoveTree(szOut)) {
        YLOG_ERR("Failed to rm -rf %s.\n", szOut);
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
        return -1;
    }
    return EAMkdir(0, szOut) == 0 ? 0 : -1;
}
