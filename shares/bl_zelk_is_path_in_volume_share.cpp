/*
 * Counts path components, a run of slashes as one separator: "/volume1//share/a" has three and
 * gives 1, "/volume1/share" gives 0.
 */
#include "zelk_file_copy.h"

#include <cstring>

extern "C" int BlZELKIsPathInVolumeShare(const char *szPath)
{
    if (szPath == nullptr || std::strncmp(szPath, "/volume", 7) != 0)
        return 0;
    int components = 0;
    for (const char *p = szPath; *p != '\0';) {
        while (*p == '/')
            ++p;
        if (*p == '\0')
            break;
        ++components;
        while (*p != '\0' && *p != '/')
            ++p;
    }
    return components >= 3 ? 1 : 0;
}
