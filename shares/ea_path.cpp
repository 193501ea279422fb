#include "zelk_ea.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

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
        std::vector<char> buf(copy.begin(), copy.end());
        buf.push_back('\0');
        EAShortenName(buf.data());
        copy = buf.data();
    }
    std::vector<char> dir(cbOut);
    if (EADirPath(mode, copy.c_str(), dir.data(), dir.size()) != 0)
        return -1;
    std::string out = dir.data();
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
