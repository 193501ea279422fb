/*
 * Finds users in the local database and in the system's name service, and collects names for
 * enumerations. Database readers run a callback between open and close under the shared lock,
 * while name service answers are turned into freshly allocated user records. The table walk parses
 * each record, applies the uid listing rule and hands it to a visitor. The push functions share a
 * list and a hash of seen keys, so a domain user found by several routes is listed once.
 */
#include "accounts/internal/user_lookup.h"

#include <cstring>
#include <ctime>
#include <shadow.h>
#include <vector>

#include "accounts/internal/db_table.h"
#include "accounts/internal/locked_read.h"
#include "accounts/internal/nss_fields.h"
#include "accounts/internal/nss_lookup.h"
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"

namespace zelk::user {

int ReadUserDb(const std::function<int(PZELKUSERDB)> &read)
{
    return ReadUnderSharedLocks(YLIB_LOCK_PW, ZELKUserDBOpen, ZELKUserDBClose, read);
}

int NssUserRecord(const PasswdCall &call, const char *what, std::string_view subject,
                  PZELKUSER *ppUser)
{
    std::vector<char> buf;
    struct passwd pw {};
    struct passwd *found = nullptr;
    int err = 0;
    // The strings in pw point into buf, so buf has to stay alive and unresized until ZELKUserAlloc
    // has been called below.
    const nss::Grown g = nss::CallGrowing(
        buf, nss::kUserBufferStart, nss::kBufferLimit, &err,
        [&](char *data, size_t cb) { return call(&pw, data, cb, &found); });
    if (!nss::AnsweredOrFail(g, what, subject))
        return -1;
    // The reentrant passwd calls can report a missing user as success with a null result, so found
    // is tested as well as err.
    if (found == nullptr) {
        YLIB_SET_ERR(NotFoundError(err) ? ZELK_ERR_USER_NOT_FOUND : ZELK_ERR_NSS);
        return -1;
    }
    // Without readable shadow data the user is still known: no password,
    // no expiry.
    std::vector<char> spBuf;
    struct spwd sp {};
    struct spwd *spFound = nullptr;
    int spErr = 0;
    const nss::Grown sg = nss::CallGrowing(
        spBuf, nss::kUserBufferStart, nss::kBufferLimit, &spErr, [&](char *data, size_t cb) {
            return getspnam_r(pw.pw_name, &sp, data, cb, &spFound);
        });
    // An oversized shadow entry is only logged; the record is then built with the defaults set
    // below.
    if (sg == nss::Grown::TooLarge)
        nss::LogTooLarge("getspnam_r", pw.pw_name);
    const char *password = nullptr;
    int cannotChange = 0;
    long expire = -1;
    if (sg == nss::Grown::Answered && spFound != nullptr) {
        // Shadow dates count days since 1970, hence the division by the 86400 seconds of a day.
        // With a last change on day 20000 and a minimum age of 7, day 20003 gives 3 < 7 and the
        // password cannot be changed yet; day 20007 gives 7 < 7, which is false.
        const long today = static_cast<long>(time(nullptr) / 86400);
        password = sp.sp_pwdp;
        cannotChange = today - sp.sp_lstchg < sp.sp_min ? 1 : 0;
        expire = sp.sp_expire;
    }
    return ZELKUserAlloc(ppUser, pw.pw_name, password, pw.pw_uid, pw.pw_gid, pw.pw_gecos,
                         pw.pw_dir, pw.pw_shell, static_cast<int32_t>(expire), cannotChange,
                         nullptr);
}

bool ListedUid(uint32_t uid)
{
    // These two values must be accepted before the range test, which would reject 1022.
    if (uid == UINT32_MAX || uid == 1022)
        return true;
    if (uid < 1024)
        return false;
    return uid != 1025 || BlZELKGuestSupport() == 1;
}

int WalkNameTable(PZELKUSERDB pDb, int mask, const std::function<bool(const NameRecord &)> &visit)
{
    return WalkNameFields(pDb->pPWDName, mask,
                          [&](int type, const std::vector<std::string_view> &fields) {
                              // Returning true skips a short record and lets the walk go on; false
                              // would end it as failed.
                              if (fields.size() < 4)
                                  return true;
                              NameRecord rec{fields[0], 0, 0, type};
                              // The fields are views without a terminating null, so each is copied
                              // into a string before ParseId reads it.
                              if (!ParseId(std::string(fields[2]).c_str(), &rec.uid) ||
                                  !ParseId(std::string(fields[3]).c_str(), &rec.gid)) {
                                  YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
                                  return false;
                              }
                              // An unlisted uid counts as handled, so visit is not called and the
                              // walk continues.
                              return !ListedUid(rec.uid) || visit(rec);
                          });
}

int PushDomainUserKeyed(const char *szName, const char *szKey, PYLIBSZLIST *ppList,
                        PYLIBSZHASH *ppSeen)
{
    if (AccountNameType(szName) != ZELK_USER_TYPE_DOMAIN ||
        YLIBCSzHashGetValue(*ppSeen, szKey) != nullptr)
        return 0;
    if (YLIBCSzHashSetValue(ppSeen, szKey, "") < 0) {
        YLOG_ERR("HashSetValue %s fail", szName);
        return -1;
    }
    if (YLIBCSzListPush(ppList, szName) < 0) {
        YLOG_ERR("ListPush %s fail", szName);
        return -1;
    }
    return 1;
}

int PushDomainUserOnce(const char *szName, PYLIBSZLIST *ppList, PYLIBSZHASH *ppSeen)
{
    // Tested before the key is built, so a local name costs no conversion and cannot fail on one.
    if (AccountNameType(szName) != ZELK_USER_TYPE_DOMAIN)
        return 0;
    const auto key = UpperKey(szName);
    if (!key) {
        YLOG_ERR("YLIBCUnicodeUTF8StrUpper failed, str=%s", szName);
        return -1;
    }
    return PushDomainUserKeyed(szName, key->c_str(), ppList, ppSeen);
}

}  // namespace zelk::user
