/*
 * Steps through an open folder, skipping "." and "..", and returns each name in one static buffer
 * that the next call overwrites.
 */
#include "zelk_ea.h"

#include <cstring>

extern "C" const char *EAReadDirName(DIR *pDir)
{
    static char name[256];
    if (!pDir)
        return nullptr;
    while (const dirent *entry = readdir(pDir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        std::strncpy(name, entry->d_name, sizeof name - 1);
        name[sizeof name - 1] = '\0';
        return name;
    }
    return nullptr;
}
