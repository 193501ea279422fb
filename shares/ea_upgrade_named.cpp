#include "zelk_ea.h"

#include <string>

#include "core/internal/log.h"
#include "shares/internal/ea_side.h"
#include "ylib_proc.h"

extern "C" int EAUpgradeNamed(const char *szPath, const char *szName)
{
    if (!szPath || !szName) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    char legacy[4096];
    if (EAPath(0, szPath, szName, legacy, sizeof legacy) != 0)
        return -1;
    std::string current(legacy);
    const std::size_t colon = current.rfind(':');
    if (colon != std::string::npos)
        current[colon] = '@';
    if (zelk::ea::PathExists(current.c_str()))
        return 1;
    if (!zelk::ea::PathExists(legacy))
        return 2;
    // Separate arguments, never a shell line; -T: a folder planted at the
    // new name in this world-writable place is never moved into.
    const int status = YLIBCProcExec("/bin/mv", "-T", "--", legacy, current.c_str(), nullptr);
    if (status < 0 || status == 255) {
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
        return -1;
    }
    return 0;
}
