/*
 * Compares a path's last component with the hidden folder names, ignoring case. Only a path that
 * starts with a slash is cut down: "/volume1/@eaDir/" gives 1, "a/@eaDir" gives 0.
 */
#include "zelk_ea.h"

#include <string>
#include <strings.h>

#include "core/internal/log.h"

extern "C" int EAIsHiddenDir(const char *szPath)
{
    if (!szPath)
        return -1;
    std::string name(szPath);
    if (szPath[0] == '/') {
        while (!name.empty() && name.back() == '/')
            name.pop_back();
        const std::size_t slash = name.rfind('/');
        name = slash == std::string::npos ? name : name.substr(slash + 1);
        // A path of slashes alone ends up here.
        if (name.empty()) {
            YLIB_SET_ERR(ZELK_EA_ERR_NO_COMPONENT);
            return -1;
        }
    }
    if (name[0] != '@' && name[0] != '.')
        return 0;
    for (const char *hidden : {"@eaDir", "@tmp", ".ZelkoranWorkingDirectory"})
        if (strcasecmp(name.c_str(), hidden) == 0)
            return 1;
    return 0;
}
