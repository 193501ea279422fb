/*
 * Runs a listing program with its output going to a file, and reports failure when the run fails
 * or when its output is empty.
 */
#include <sys/types.h>

#include "accounts/internal/domain_tools.h"
#include "core/internal/log.h"
#include "zelk_wins.h"

extern "C" int WINIRunListCommand(const char *const argv[], const char *const envp[],
                                  const char *szSecret, const char *szOutFile)
{
    if (argv == nullptr || argv[0] == nullptr || szOutFile == nullptr) {
        YLOG_ERR("invalid parameter");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Starts at 0, so a run that reports no size is handled like an empty answer.
    off_t size = 0;
    if (zelk::wins::RunIntoFile(argv, envp, szSecret, szOutFile, &size) != 0)
        return -1;
    // An empty answer must never replace a list.
    if (size == 0) {
        YLOG_ERR("get domain user or group fail, get empty list");
        return -1;
    }
    return 0;
}
