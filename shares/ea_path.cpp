#include "zelk_ea.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/internal/log.h"
#include "shares/internal/ea_side.h"

extern "C" int EAPath(int mode, const char *szPath, const char *szSuffix, char *szOut,
                      size_t cbOut)
{
    if (!szPath || !szSuffix || !szOut) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::string copy(szPath);
    if (!copy.empty() && copy.back() == '/')
        copy.pop_back();
    if (copy.size() + std::strlen(szSuffix) + 8 > cbOut ||
        copy.size() + std::strlen(szSuffix) + 8 > 4096) {
        YLIB_SET_ERR(ZELK_EA_ERR_NAME_TOO_LONG);
        errno = ENAMETOOLONG;
        return -1;
    }
    if (mode == 1) {
        EAShortenName(copy.data());  // shortens in place, up to the zero
        copy.resize(std::strlen(copy.c_str()));
    }
    // The folder's path never needs more than the 4096 bytes checked above
    // (this runs before every copy and rename: no buffer of the caller's
    // size is made and cleared for it).
    char dir[4096];
    if (EADirPath(mode, copy.c_str(), dir, std::min(cbOut, sizeof dir)) != 0)
        return -1;
    std::string out;
    out.reserve(std::strlen(dir) + copy.size() + std::strlen(szSuffix) + 3);
    out = dir;
    out += '/';
    if (mode == 1) {
        out += zelk::ea::LastComponent(copy.c_str());
        out += '@';
    }
    out += szSuffix;
    if (!zelk::ea::CopyBounded(szOut, cbOut, out)) {
        YLIB_SET_ERR(ZELK_EA_ERR_NAME_TOO_LONG);
        errno = ENAMETOOLONG;
        return -1;
    }
    return 0;
}
