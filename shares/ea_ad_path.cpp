#include "zelk_ea.h"

#include <string>

#include "core/internal/log.h"
#include "shares/internal/ea_side.h"

extern "C" int EAADPath(const char *szPath, char *szOut, int cbOut)
{
    if (!szPath || !szOut || cbOut <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::string copy(szPath);
    if (!copy.empty() && copy.back() == '/')
        copy.pop_back();
    const std::size_t slash = copy.rfind('/');
    const std::string name = slash == std::string::npos ? copy : copy.substr(slash + 1);
    // "._" and the name stay within the 255 bytes of a name.
    if (name.size() > 253) {
        YLIB_SET_ERR(ZELK_EA_ERR_NAME_TOO_LONG);
        return -1;
    }
    const std::string out =
        (slash == std::string::npos ? std::string() : copy.substr(0, slash + 1)) + "._" + name;
    // Refused rather than cut: a cut companion name would be another file's.
    if (!zelk::ea::CopyBounded(szOut, static_cast<std::size_t>(cbOut), out)) {
        YLIB_SET_ERR(ZELK_EA_ERR_NAME_TOO_LONG);
        return -1;
    }
    return 0;
}
