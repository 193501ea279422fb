/*
 * Settles most names by their first character before EAIsHiddenDir copies anything.
 */
#include "zelk_ea.h"

extern "C" int EAIsHiddenDirName(const char *szName)
{
    if (!szName)
        return -1;
    if (szName[0] != '@' && szName[0] != '.')
        return 0;
    return EAIsHiddenDir(szName);
}
