/*
 * Tells whether an absolute path names a directory, following symbolic links; a failed stat also
 * gives 0.
 */
#include <cstring>
#include <sys/stat.h>

#include "core/internal/log.h"
#include "ylib_file.h"

extern "C" int YLIBCFileCheckDir(const char *szPath)
{
    // The length test refuses "/" itself as well as an empty path.
    if (szPath == nullptr || std::strlen(szPath) < 2 || szPath[0] != '/') {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        YLOG_ERR("Parameters error. [0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
        return 0;
    }
    struct stat st;
    return stat(szPath, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}
