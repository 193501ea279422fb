#include <sys/stat.h>

#include "updt_report.h"
#include "ylib_error.h"

extern "C" void UPDTUpdateLogTrim(void)
{
    // Emptied only once it has grown past the limit, so the log keeps the
    // runs since then.
    struct stat st;
    if (stat(UPDT_UPDATE_LOG_FILE, &st) == 0 && static_cast<long long>(st.st_size) > UPDT_UPDATE_LOG_LIMIT)
        YLIBCErrorLogReset(UPDT_UPDATE_LOG_FILE);
}
