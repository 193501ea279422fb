#include "zelk_ea.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "core/internal/log.h"
#include "shares/internal/ea_side.h"

extern "C" int EADirPath(int flag, const char *szPath, char *szOut, size_t cbOut)
{
    if (!szPath || !szOut || *szPath == '\0') {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        errno = ENOENT;
        return -1;
    }
    const std::size_t n = std::strlen(szPath);
    if (n + 7 > cbOut || n + 7 > 4095) {
        YLIB_SET_ERR(ZELK_EA_ERR_NAME_TOO_LONG);
        errno = ENAMETOOLONG;
        return -1;
    }
    std::string copy(szPath, n);
    if (copy.back() == '/')
        copy.pop_back();
    const std::size_t slash = copy.rfind('/');
    std::string out = slash == std::string::npos ? std::string() : copy.substr(0, slash + 1);
    out += ZELK_EA_DIR_NAME;
    if (flag == 0) {
        out += '/';
        out += slash == std::string::npos ? copy : copy.substr(slash + 1);
    }
    // The check above leaves room for the text but not always for its NUL:
    // a side path that does not fit is refused, never cut.
    if (!zelk::ea::CopyBounded(szOut, cbOut, out)) {
        YLIB_SET_ERR(ZELK_EA_ERR_NAME_TOO_LONG);
        errno = ENAMETOOLONG;
        return -1;
    }
    return 0;
}
