#include "zelk_ea.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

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
    std::string_view path(szPath, n);
    if (path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    const std::size_t parent = slash == std::string_view::npos ? 0 : slash + 1;
    // Made once per side path: this runs before every copy and rename.
    std::string out;
    out.reserve(n + 8);
    out.append(path.substr(0, parent));
    out += ZELK_EA_DIR_NAME;
    if (flag == 0) {
        out += '/';
        out.append(path.substr(parent));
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
