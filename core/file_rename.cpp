/*
 * Renames a path with std::rename, which on POSIX replaces an existing file at szNew.
 */
#include <cstdio>

#include "ylib_file.h"

extern "C" int YLIBCFileRename(const char *szOld, const char *szNew)
{
    return std::rename(szOld, szNew);
}
