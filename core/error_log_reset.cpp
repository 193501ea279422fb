#include <cstdio>
#include <unistd.h>

#include "ylib_error.h"

extern "C" int YLIBCErrorLogReset(const char *szPath)
{
    if (szPath == nullptr) {
        return 0;
    }
    FILE *fp = fopen(szPath, "w");
    if (fp == nullptr) {
        return 0;
    }
    fflush(fp);
    fsync(fileno(fp));
    return fclose(fp) == 0 ? 0 : -1;
}
