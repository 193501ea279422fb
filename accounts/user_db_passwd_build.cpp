/*
 * Stores each passwd line under its upper-cased name and records the uid beside it, filling both
 * tables in one pass over the file.
 */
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
    return zu::ForEachSourceLine(zu::kPasswd, [&](const std::string &line) {
        const auto f = zu::SplitColon(line);
        // Lines with fewer than four fields are skipped; a bad uid returns -1 instead.
        if (f.size() < 4)
            return 0;
        uint32_t uid = 0;
        if (!zu::ParseAccountId(f[2], &uid))
            return -1;
        const auto key = zu::UpperKey(std::string(f[0]).c_str(), 493);
        if (!key)
            return -1;
        return zu::PutNameAndId(pName, pUid, *key, line, uid);
    });
}
