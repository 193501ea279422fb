#include <cstdlib>
#include <sys/stat.h>

#include "core/internal/log.h"
#include "ylib_bdb.h"

extern "C" int YLIBCBdbFileIsChanged(PYLIBBDB pDb, const char *szFileName, int tolerance)
{
    YLIB_CHECK_ARG(((void *)0) != pDb, -1);
    YLIB_CHECK_ARG(NULL != szFileName, -1);
    struct stat st {};
    if (stat(szFileName, &st) != 0) {
        YLIB_SET_ERR(YLIB_ERR_STAT);
        return -1;
    }
    time_t stored = 0;
    if (YLIBCBdbFileSyncTimeGet(pDb, szFileName, &stored) != 0)
        return 1;
    const long long diff = static_cast<long long>(st.st_mtime) - static_cast<long long>(stored);
    return std::llabs(diff) > tolerance ? 1 : 0;
}
