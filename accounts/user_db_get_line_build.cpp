#include <string>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int UserDBGetLineBuild(PYLIBBDB pTable, const char *szPath, const char *szDelim)
{
    namespace zu = zelk::user;
    if (pTable == nullptr || szPath == nullptr || szDelim == nullptr || *szDelim == '\0') {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    zu::LineFile in(szPath);
    if (!in.Open()) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    std::string line;
    while (in.Next(line)) {
        if (!line.empty() && line[0] == '#')
            continue;
        const size_t at = line.find(szDelim);
        if (at == std::string::npos) {
            YLOG_ERR("%s format error, user name = %s", szPath, line.c_str());
            continue;
        }
        const auto key = zu::UpperKey(line.substr(0, at).c_str());
        if (!key || zu::PutText(pTable, *key, line) != 0)
            return -1;
    }
    if (in.Failed()) {
        YLOG_ERR("Fail to read the end of the file. errno=%d/%m", errno);
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }
    return 0;
}
