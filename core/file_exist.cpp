/*
 * Tells whether a path names a regular file, following links.
 */
#include <sys/stat.h>

#include "ylib_file.h"

extern "C" int YLIBCFileExist(const char *szPath)
{
    struct stat st;
    return szPath != nullptr && stat(szPath, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}
