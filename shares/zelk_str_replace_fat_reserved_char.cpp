/*
 * Builds a copy of a path whose last component has its FAT-reserved characters turned into '-', so
 * "/volume1/a:b/" becomes "/volume1/a-b". The folders above it are copied unchanged.
 */
#include "zelk_ea.h"

#include <cstring>
#include <string>

#include "core/internal/log.h"
#include "shares/internal/ea_side.h"

extern "C" int ZELKStrReplaceFatReservedChar(const char *szPath, char *szOut, int cbOut)
{
    if (!szPath || !szOut || cbOut <= 0 || szPath[0] != '/' || std::strcmp(szPath, "/") == 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::string path(szPath);
    // Trailing slashes go first, or the last component would be empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::size_t slash = path.rfind('/');
    // For "/a?b" the folder is empty, and the slash added below gives "/a-b".
    const std::string folder = slash == 0 ? "" : path.substr(0, slash);
    std::string name = path.substr(slash + 1);
    for (char &c : name)
        if (c != '\0' && std::strchr("\n\r\"*/:<>?\\|", c))
            c = '-';
    // Refused rather than cut, as every side path.
    if (!zelk::ea::CopyBounded(szOut, static_cast<std::size_t>(cbOut), folder + "/" + name)) {
        YLIB_SET_ERR(ZELK_EA_ERR_NAME_TOO_LONG);
        return -1;
    }
    return 0;
}
