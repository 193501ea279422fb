/*
 * Checks a companion file step by step, each with its own code: -2 for the name, -3 for the magic
 * number, -4 for a missing main file.
 */
#include "zelk_ea.h"

#include <libgen.h>
#include <string>
#include <vector>

#include "core/internal/log.h"

extern "C" int EACheckADFile(const char *szPath)
{
    if (!szPath || *szPath == '\0') {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // dirname and basename may change their argument, so each gets a copy.
    std::vector<char> forDir(szPath, szPath + std::char_traits<char>::length(szPath) + 1);
    std::vector<char> forName(forDir);
    const char *dir = dirname(forDir.data());
    const char *name = basename(forName.data());
    if (!dir || !name || *dir == '\0' || *name == '\0')
        return -1;
    if (!BlEAIsADName(name))
        return -2;
    if (!BlEAIsADFile(szPath))
        return -3;
    return BlEAADMainFileExists(dir, name) ? 0 : -4;
}
