#include <string>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int UserDBPasswdBuild(PYLIBBDB pName, PYLIBBDB pUid)
{
    namespace zu = zelk::user;
    if (pName == nullptr || pUid == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    zu::LineFile in(zu::kPasswd);
    if (!in.Open()) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    std::string line;
    while (in.Next(line)) {
        if (line.empty() || line[0] == '#' || line.find(':') == std::string::npos)
            continue;
        const auto f = zu::SplitColon(line);
        if (f.size() < 4)
            continue;
        const std::string uidText(f[2]);
        uint32_t uid = 0;
        // strtoul reads "abc" as 0: only a field that begins with "0" is uid 0.
        if (!zu::ParseId(uidText.c_str(), &uid) || (uid == 0 && uidText[0] != '0')) {
            YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
            return -1;
        }
        const auto key = zu::UpperKey(std::string(f[0]).c_str(), 493);
        if (!key)
            return -1;
        if (zu::PutText(pName, *key, line) != 0 || zu::PutText(pUid, zu::UidKey(uid), *key) != 0) {
            YLOG_ERR("YLIBCBdbSet() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
            return -1;
        }
    }
    if (in.Failed()) {
        YLOG_ERR("feof failed. errno=%d/%m", errno);
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }
    return 0;
}
