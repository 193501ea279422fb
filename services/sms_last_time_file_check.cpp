/*
 * Returns 0 when the path exists. lstat does not follow links, so a dangling link counts as well.
 */
#include <sys/stat.h>

#include "zelk_sms.h"

int ZELKSmsLastTimeFileCheck(const char *szPath)
{
    struct stat st{};
    return szPath != nullptr && ::lstat(szPath, &st) == 0 ? 0 : -1;
}
