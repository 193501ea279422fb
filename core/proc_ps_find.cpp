/*
 * Answers 1 when a process matches the name; a null name or a failed lookup gives 0.
 */
#include "ylib_proc.h"

#include <vector>

#include "core/internal/proc_table.h"

extern "C" int YLIBCProcPsFind(const char *szName)
{
    std::vector<pid_t> found;
    if (!szName || !ylib::proc_table::FindByName(szName, found))
        return 0;
    return found.empty() ? 0 : 1;
}
