/*
 * Assembles one user from records in up to three tables. The passwd record is read first and
 * decides the path: a name that is not local is filled from it alone, while a local one also takes
 * its shadow record and, if present, its privilege and mail.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "ylib_string.h"
#include "zelk_user.h"

extern "C" int ZELKUserDBGet(PZELKUSERDB pDb, const char *szKey, PZELKUSER *ppUser)
{
    namespace zu = zelk::user;
    if (pDb == nullptr || szKey == nullptr || ppUser == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::string key(szKey);
    PZELKUSERPWD pwd = zu::ReadPasswdRecord(pDb, key, true);
    if (pwd == nullptr)
        return -1;
    int result = -1;
    PZELKUSERSHADOW sh = nullptr;
    size_t cbSh = 0;
    do {
        if (zu::AccountNameType(pwd->szName) != ZELK_USER_TYPE_LOCAL) {
            // No shadow record is read on this path, so the password is null and the expiry is -1.
            result = ZELKUserAlloc(ppUser, pwd->szName, nullptr, pwd->uid, pwd->gid,
                                   pwd->szFullName, pwd->szHomeDir, pwd->szShell, -1, 0, nullptr);
            break;
        }
        // A local user without a readable shadow record fails the whole call.
        const auto shadow = zu::GetText(pDb->pPWDShadow, key);
        if (!shadow || ZELKUserDBShadowUnpack(shadow->c_str(), &sh, &cbSh) != 0)
            break;
        int privilege = 0;
        std::string mail;
        bool haveMail = false;
        // For admin, in any letter case, the misc record is not read: privilege stays 0 and mail
        // null.
        if (strcasecmp(szKey, "admin") != 0) {
            if (const auto misc = zu::GetText(pDb->pPWDZelkser, key)) {
                const size_t first = misc->find(':');
                if (first == std::string::npos) {
                    YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
                    break;
                }
                // For "bob:2:m", first is 3, atoi stops at the next colon and gives 2, second is 5
                // and mail is "m".
                privilege = std::atoi(misc->c_str() + first + 1);
                const size_t second = misc->find(':', first + 1);
                if (second != std::string::npos) {
                    mail = misc->substr(second + 1);
                    haveMail = true;
                }
            }
        }
        std::vector<char> desc(std::strlen(pwd->szFullName) + 1, '\0');
        if (YLIBCStrDecodeColon(pwd->szFullName, desc.data(), static_cast<int>(desc.size())) < 0)
            break;
        // The flag after the expiry is 1 when min reaches max: 7 and 7 give 1, 0 and 7 give 0.
        if (ZELKUserAlloc(ppUser, pwd->szName, sh->szPasswd, pwd->uid, pwd->gid, desc.data(),
                          pwd->szHomeDir, pwd->szShell, sh->expire, sh->min >= sh->max ? 1 : 0,
                          haveMail ? mail.c_str() : nullptr) != 0)
            break;
        (*ppUser)->privilege = privilege;
        result = 0;
    } while (false);
    std::free(sh);
    std::free(pwd);
    return result;
}
