/*
 * Copies the pids matching a name into the caller's array and returns how many matched, even
 * beyond cPids: 5 matches with room for 3 fill 3 slots and return 5.
 */
#include "ylib_proc.h"

#include <vector>

#include "core/internal/log.h"
#include "core/internal/proc_table.h"

extern "C" int YLIBCProcPs(const char *szName, pid_t *rgPids, int cPids)
{
    if (!szName || cPids < 0 || (cPids > 0 && !rgPids)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::vector<pid_t> found;
    if (!ylib::proc_table::FindByName(szName, found)) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }
    for (std::size_t i = 0; i < found.size() && static_cast<int>(i) < cPids; ++i)
        rgPids[i] = found[i];
    return static_cast<int>(found.size());
}
