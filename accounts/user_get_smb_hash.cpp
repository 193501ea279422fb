/*
 * Copies a user's LM and NT hashes out of the Samba record. Both buffers must be declared as
 * exactly 33 bytes, and they stay untouched unless the call succeeds.
 */
#include <cstring>

#include "accounts/internal/user_db_internal.h"
#include "accounts/internal/user_lookup.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserGetSmbHash(const char *szName, char *szLMHash, int cbLMHash,
                                  char *szNTHash, int cbNTHash)
{
    namespace zu = zelk::user;
    if (szName == nullptr || szLMHash == nullptr || szNTHash == nullptr || cbLMHash != 33 ||
        cbNTHash != 33) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const auto key = zu::UpperKey(szName);
    if (!key) {
        YLOG_ERR("YLIBCUnicodeUTF8StrUpper failed, str=%s", szName);
        return -1;
    }
    return zu::ReadUserDb([&](PZELKUSERDB db) {
        const auto line = zu::GetText(db->pPWDSMB, *key);
        if (!line) {
            YLIB_SET_ERR(ZELK_ERR_USER_NOT_FOUND);
            return -1;
        }
        const auto fields = zu::SplitColon(*line);
        // Both lengths are checked before either copy: 32 characters plus the terminator just fill
        // 33 bytes. Shorter fields are accepted.
        if (fields.size() != 7 || fields[2].size() > 32 || fields[3].size() > 32) {
            YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
            return -1;
        }
        // Copied by length and terminated by hand, since a field is followed by the next colon in
        // the record.
        std::memcpy(szLMHash, fields[2].data(), fields[2].size());
        szLMHash[fields[2].size()] = '\0';
        std::memcpy(szNTHash, fields[3].data(), fields[3].size());
        szNTHash[fields[3].size()] = '\0';
        return 0;
    });
}
