#include <cstdlib>
#include <sys/stat.h>

#include "core/internal/bdb_file_sync.h"
#include "core/internal/log.h"
#include "ylib_bdb.h"

extern "C" int YLIBCBdbFileIsChanged(PYLIBBDB pDb, const char *szFileName, int tolerance)
{
    YLIB_CHECK_ARG(((void *)0) != pDb, -1);
    YLIB_CHECK_ARG(NULL != szFileName, -1);
    struct stat st {};
    time_t stored = 0;
    // A time that cannot be read counts as a change, whatever kept it.
    const int got = ylib::bdb::file_and_sync_time(pDb, szFileName, st, stored);
    if (got != 0)
        return got;
    const long long diff = static_cast<long long>(st.st_mtime) - static_cast<long long>(stored);
    return std::llabs(diff) > tolerance ? 1 : 0;
}
