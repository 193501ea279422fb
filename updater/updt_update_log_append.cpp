#include <ctime>
#include <new>
#include <string>

#include "updt_report.h"
#include "ylib_error.h"

extern "C" void UPDTUpdateLogAppend(const char *szText)
{
    if (szText == nullptr) return;
    char szTime[64] = "";
    time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) == nullptr ||
        strftime(szTime, sizeof szTime, "%Y/%m/%d %H:%M:%S", &local) == 0)
        szTime[0] = '\0';
    try {
        std::string line = std::string(szTime) + '\t' + szText;
        // The log writer adds the newline, flushes and syncs.
        YLIBCErrorLogSet(UPDT_UPDATE_LOG_FILE, line.c_str());
    } catch (const std::bad_alloc &) {
        // A log line that cannot be formed does not change the run.
    }
}
