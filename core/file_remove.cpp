/*
 * Deletes a path with std::remove and hands back its result.
 */
#include <cstdio>

#include "ylib_file.h"

extern "C" int YLIBCFileRemove(const char *szPath)
{
    return std::remove(szPath);
}
