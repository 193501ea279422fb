/*
 * Looks for the file a companion belongs to: "._a.txt" in "/d" checks "/d/a.txt".
 */
#include "zelk_ea.h"

#include <string>

#include "shares/internal/ea_side.h"

extern "C" int BlEAADMainFileExists(const char *szDir, const char *szName)
{
    // A bare "._" leaves no name to look for.
    if (!szDir || !szName || !BlEAIsADName(szName) || szName[2] == '\0')
        return 0;
    const std::string main = std::string(szDir) + "/" + (szName + 2);
    if (main.size() >= 4096)
        return 0;
    return zelk::ea::PathExists(main.c_str()) ? 1 : 0;
}
