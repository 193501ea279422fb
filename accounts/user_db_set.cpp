/*
 * Adds a user to an open user database, or replaces one, by writing its records into several
 * tables that have no common transaction. SetUser checks the request, read_old copies the old
 * user's records into memory, and prepare builds the new ones. Only then is the old user deleted
 * and store_new called, so bad input is refused while the tables are still untouched. If the
 * delete or a write fails, roll_back uses the copies in OldUser to restore the former state. The
 * caller supplies the open database and keeps ownership of both it and the ZELKUSER.
 */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "core/internal/secret_buffer.h"
#include "ylib_string.h"
#include "zelk_user.h"

namespace {

namespace zu = zelk::user;

// Lets unique_ptr release the record through ZELKUserFree, which wipes the password before
// freeing; a plain free would leave it in memory.
struct UserDeleter {
    void operator()(ZELKUSER *p) const { ZELKUserFree(p); }
};
struct ListDeleter {
    void operator()(YLIBSZLIST *p) const { YLIBCSzListFree(p); }
};
using UserPtr = std::unique_ptr<ZELKUSER, UserDeleter>;
using ListPtr = std::unique_ptr<YLIBSZLIST, ListDeleter>;

// What the database held for the old user, kept to be put back when the
// change cannot be completed.
struct OldUser {
    std::string key;
    UserPtr user;
    // An empty optional means the table had no such record, so roll_back writes nothing back for
    // it.
    std::optional<std::string> name, shadow, misc, smb;
    ListPtr privileges;
    // Set once the Samba record is known to have 7 fields, which lets prepare read the hashes at
    // index 2 and 3 without checking again.
    bool smbValid = false;

    // The shadow and Samba records hold password hashes.
    ~OldUser()
    {
        if (shadow)
            ylib::WipeString(*shadow);
        if (smb)
            ylib::WipeString(*smb);
    }
};

// Every record of the new state, made before anything is deleted.
struct NewRecords {
    // Uppercase form of the new name, the key of the name, shadow, misc, Samba and privilege
    // records. In the uid table it is the stored value instead.
    std::string key;
    std::string passwd, uidKey, misc, shadow, smb;

    ~NewRecords()
    {
        ylib::WipeString(shadow);
        ylib::WipeString(smb);
    }
};

const char *or_empty(const char *s) { return s == nullptr ? "" : s; }

// A record from ZELKUserAlloc reads a field it was not given as "".
bool given(const char *s) { return s != nullptr && *s != '\0'; }

std::string printf_string(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats in two passes: the first only measures, the second writes. For a 5 character result the
// string gets size 5 and vsnprintf is told 6, so its terminator lands on the string's own. A
// formatting error gives an empty string.
std::string printf_string(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // The measuring call uses up ap, so the second pass needs its own copy, taken beforehand.
    va_list copy;
    va_copy(copy, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(out.data(), out.size() + 1, fmt, copy);
    va_end(copy);
    return out;
}

// Fills old with what a rollback needs and changes nothing in the database, so a failure here
// needs no undoing. The key must be in the stored uppercase form, with cchOldKey leaving out the
// terminator, because SetUser compares it with the new key.
int read_old(PZELKUSERDB pDb, const char *szOldKey, size_t cchOldKey, OldUser &old)
{
    old.key.assign(szOldKey, cchOldKey);
    PZELKUSER user = nullptr;
    if (ZELKUserDBGet(pDb, old.key.c_str(), &user) != 0) {
        YLIB_SET_ERR(ZELK_ERR_USER_NOT_FOUND);
        return -1;
    }
    old.user.reset(user);
    old.name = zu::GetText(pDb->pPWDName, old.key);
    old.shadow = zu::GetText(pDb->pPWDShadow, old.key);
    old.misc = zu::GetText(pDb->pPWDZelkser, old.key);
    old.smb = zu::GetText(pDb->pPWDSMB, old.key);
    // A missing Samba record is accepted, but one that is present with another field count stops
    // the change before anything is deleted.
    if (old.smb) {
        if (zu::SplitColon(*old.smb).size() != 7) {
            YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
            return -1;
        }
        old.smbValid = true;
    }
    old.privileges.reset(YLIBCListDBGet1(pDb->pPWDAppPriv, old.key.c_str(), 0));
    return 0;
}

// Builds the records in memory only; a null old means a new user. passwordKept is set to true when
// the stored hash is reused and is otherwise left alone, so the caller must initialise it.
int prepare(const ZELKUSER *pUser, const OldUser *old, NewRecords &rec, bool &passwordKept)
{
    const char *password = or_empty(pUser->szPasswd);
    const std::string home = given(pUser->szHomeDir)
                                 ? std::string(pUser->szHomeDir)
                                 : printf_string("%s/%s", "/var/services/homes", pUser->szName);
    const char *shell = given(pUser->szShell) ? pUser->szShell : "/bin/csh";
    const char *desc = or_empty(pUser->szFullName);
    // Leaves room for each byte of the description to become two, plus the terminator: "a:b" gets
    // 7 bytes.
    std::vector<char> escaped(2 * std::strlen(desc) + 1, '\0');
    if (YLIBCStrEncodeColon(desc, escaped.data(), static_cast<int>(escaped.size())) < 0)
        return -1;

    // Pack reads the fields only: a copy of the header with the defaults.
    ZELKUSER view = *pUser;
    // The view only borrows these strings, so home and escaped must live until ZELKUserDBPack has
    // returned.
    view.szHomeDir = const_cast<char *>(home.c_str());
    view.szShell = const_cast<char *>(shell);
    view.szFullName = escaped.data();
    char *line = nullptr;
    size_t cbLine = 0;
    if (ZELKUserDBPack(&view, &line, &cbLine) < 0)
        return -1;
    rec.passwd = line;
    std::free(line);
    rec.uidKey = zu::UidKey(pUser->uid);
    rec.misc = printf_string("%s:0:%s", pUser->szName, or_empty(pUser->szMail));

    std::string hash;
    const ylib::StringWiper wipeHash(hash);
    bool unchanged = false;
    // A password equal to the stored hash means the caller read the user and passed the field back
    // unedited. Hashing it again would turn the hash itself into the password.
    if (old != nullptr && std::strcmp(old->user->szPasswd, password) == 0) {
        hash = old->user->szPasswd;  // the caller handed the stored hash back
        unchanged = true;
        passwordKept = true;
    } else {
        const char *h = SzSDKIWrapMD5Encrypt(password, old == nullptr ? "" : old->user->szPasswd);
        if (h == nullptr) {
            YLOG_ERR("SzSDKIWrapMD5Encrypt failed. zelkerr=0x%04X", YLIBCErrorGetCode());
            return -1;
        }
        hash = h;  // out of crypt()'s static buffer before anything else runs
    }
    const time_t now = time(nullptr);
    // The shadow format counts in days since 1970: the time 1700000000 gives day 19675.
    const long today = static_cast<long>(now / 86400);
    // A minimum age of 100000 days lies above the maximum of 99999, which under the shadow rules
    // keeps the user from changing the password.
    const long minimum = pUser->blCannotChgPasswd == 1 ? 100000 : 0;
    // Both forms give the nine fields that ZELKUserDBShadowUnpack expects. A negative expire
    // leaves the eighth field empty, meaning no expiry, while 0 is written as a real day.
    rec.shadow = pUser->expire >= 0
                     ? printf_string("%s:%s:%ld:%ld:%d:7::%ld:", pUser->szName, hash.c_str(), today,
                                     minimum, 99999, static_cast<long>(pUser->expire))
                     : printf_string("%s:%s:%ld:%ld:%d:7:::", pUser->szName, hash.c_str(), today,
                                     minimum, 99999);

    std::string lm, nt;
    const ylib::StringWiper wipeLm(lm), wipeNt(nt);
    // Samba hashes can't be derived from the stored hash, so with an unchanged password they are
    // carried over from the old record.
    if (unchanged && old->smbValid) {
        const auto f = zu::SplitColon(*old->smb);
        lm = f[2];
        nt = f[3];
    } else if (unchanged) {
        // Hashes of the stored hash would be no password at all.
        lm = nt = std::string(32, 'X');
        YLOG_ERR("[%s] has no Samba password, a password change is needed.", pUser->szName);
    } else {
        // Room for 32 characters and the terminator; zeroed so that they read as empty strings if
        // nothing is written.
        char lmBuf[33] = {};
        char ntBuf[33] = {};
        USERISmbLMHashGet(password, lmBuf);
        USERISmbNTHashGet(password, ntBuf);
        lm = lmBuf;
        nt = ntBuf;
        // explicit_bzero is used because the compiler may drop an ordinary memset on buffers that
        // are not read again.
        explicit_bzero(lmBuf, sizeof lmBuf);
        explicit_bzero(ntBuf, sizeof ntBuf);
        // 32 X characters stand for no usable hash. That is only logged: the record is still
        // stored and the change goes on.
        if (lm == std::string(32, 'X') || nt == std::string(32, 'X'))
            YLOG_ERR("[%s] Samba hash not computed, a password change is needed.", pUser->szName);
    }
    // The closing colon makes an empty seventh field, the count that read_old and
    // ZELKUserGetSmbHash check for. The time is written as 8 hex digits, so 1700000000 becomes
    // LCT-6553F100.
    rec.smb = printf_string("%s:%d:%s:%s:[U          ]:LCT-%08X:", pUser->szName,
                            static_cast<int>(pUser->uid), lm.c_str(), nt.c_str(),
                            static_cast<unsigned>(now));
    return 0;
}

// Writes the records one table at a time and stops at the first failure, leaving the earlier
// writes in place for roll_back to deal with.
int store_new(PZELKUSERDB pDb, const NewRecords &rec, bool nameOnly, const OldUser *old)
{
    if (zu::PutText(pDb->pPWDName, rec.key, rec.passwd) != 0) {
        YLOG_ERR("YLIBCBdbSet pPWDName %s failed. zelkerr=0x%04X", rec.key.c_str(),
                 YLIBCErrorGetCode());
        return -1;
    }
    // With nameOnly the uid record was never deleted, so writing it here would add to a record
    // that is still there.
    if (!nameOnly && zu::PutText(pDb->pPWDUID, rec.uidKey, rec.key) != 0) {
        YLOG_ERR("YLIBCBdbSet pPWDUID failed. zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    if (zu::PutText(pDb->pPWDZelkser, rec.key, rec.misc) != 0) {
        YLOG_ERR("YLIBCBdbSet pPWDZelkser failed. zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    // Privileges are filed under the name key, so after a delete or a rename they have to be
    // written again under the new key.
    if (old != nullptr && old->privileges &&
        YLIBCListDBSet1(pDb->pPWDAppPriv, rec.key.c_str(), old->privileges.get(), 0) != 0) {
        YLOG_ERR("YLIBCListDBSet1 failed. zelkerr=[0x%04X %s:%d]", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    if (zu::PutText(pDb->pPWDShadow, rec.key, rec.shadow) != 0) {
        YLOG_ERR("YLIBCBdbSet pPWDShadow failed. zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    if (zu::PutText(pDb->pPWDSMB, rec.key, rec.smb) != 0) {
        YLOG_ERR("YLIBCBdbSet pPWDSMB failed. zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    return 0;
}

// Takes the half-stored new user out again and puts the old records back;
// the tables are marked for a rebuild from the untouched account files in
// any case, so that nothing half-done outlives this process's change.
void roll_back(PZELKUSERDB pDb, const NewRecords &rec, bool nameOnly, const OldUser *old)
{
    // The calls below may overwrite the error state, so the failure that led here is saved first
    // and set again at the end for the caller to see.
    const int code = YLIBCErrorGetCode();
    const char *file = YLIBCErrorGetFile();
    const int line = YLIBCErrorGetLine();
    // Several users can share one uid, so the delete names key and value together and takes out
    // this user's entry alone.
    if (!nameOnly)
        YLIBCBdbDeleteValue(pDb->pPWDUID, rec.uidKey.c_str(), rec.uidKey.size() + 1,
                            rec.key.c_str(), rec.key.size() + 1);
    // When the key is unchanged, new and old records share the same place, and the puts below
    // overwrite them instead.
    if (old == nullptr || old->key != rec.key) {
        PYLIBBDB tables[] = {pDb->pPWDName, pDb->pPWDSMB, pDb->pPWDZelkser, pDb->pPWDShadow,
                             pDb->pPWDAppPriv};
        for (PYLIBBDB t : tables)
            zu::DeleteIfPresent(t, rec.key);
    }
    if (old != nullptr) {
        bool ok = true;
        // The put stands before "&& ok" so that it runs even after an earlier one failed; the
        // other way round, the first failure would skip the rest.
        if (old->name)
            ok = zu::PutText(pDb->pPWDName, old->key, *old->name) == 0 && ok;
        if (!nameOnly) {
            // The delete may have stopped before the uid record: never double it.
            const std::string uidKey = zu::UidKey(old->user->uid);
            YLIBCBdbDeleteValue(pDb->pPWDUID, uidKey.c_str(), uidKey.size() + 1, old->key.c_str(),
                                old->key.size() + 1);
            ok = zu::PutText(pDb->pPWDUID, uidKey, old->key) == 0 && ok;
        }
        if (old->misc)
            ok = zu::PutText(pDb->pPWDZelkser, old->key, *old->misc) == 0 && ok;
        if (old->shadow)
            ok = zu::PutText(pDb->pPWDShadow, old->key, *old->shadow) == 0 && ok;
        if (old->smb)
            ok = zu::PutText(pDb->pPWDSMB, old->key, *old->smb) == 0 && ok;
        if (old->privileges)
            ok = YLIBCListDBSet1(pDb->pPWDAppPriv, old->key.c_str(), old->privileges.get(), 0) ==
                     0 && ok;
        if (!ok)
            YLOG_ERR("[%s] could not be put back.", old->key.c_str());
    }
    zu::MarkForRebuild(pDb);
    YLIBCErrorSet(code, file, line);
}

}  // namespace

// Adds pUser when szOldKey is null, otherwise replaces the user stored under that key.
// pPasswordKept may be null and is written only on success.
int zelk::user::SetUser(PZELKUSERDB pDb, const char *szOldKey, size_t cchOldKey, PZELKUSER pUser,
                        bool *pPasswordKept)
{
    bool passwordKept = false;
    if (pDb == nullptr || pUser == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (BlZELKUserIsValidName(pUser->szName) != 1) {
        YLIB_SET_ERR(ZELK_ERR_BAD_NAME);
        return -1;
    }
    if (zu::AccountNameType(pUser->szName) != ZELK_USER_TYPE_LOCAL)
        return -1;
    // Names are compared by their uppercase key, so changing "bob" to "Bob" keeps the key "BOB"
    // and does not count as a rename.
    NewRecords rec;
    if (auto key = zu::UpperKey(pUser->szName)) {
        rec.key = *key;
    } else {
        YLOG_ERR("YLIBCUnicodeUTF8StrUpper failed [%s]", pUser->szName);
        return -1;
    }

    OldUser oldUser;
    const OldUser *old = nullptr;
    bool nameOnly = false;
    if (szOldKey != nullptr) {
        if (read_old(pDb, szOldKey, cchOldKey, oldUser) != 0)
            return -1;
        old = &oldUser;
        // For a protected uid nothing is deleted first: store_new overwrites the records in place
        // and leaves the uid table alone.
        if (zu::IsProtectedUid(old->user->uid)) {
            // The system's own users keep their name and uid record.
            if (rec.key != old->key) {
                YLIB_SET_ERR(ZELK_ERR_PROTECTED_USER);
                return -1;
            }
            nameOnly = true;
        } else if (rec.key != old->key &&
                   ZELKUserDBCheckExists(pDb, rec.key.c_str(), rec.key.size(), nullptr, 0) == 1) {
            // A rename never lands on another user's records.
            YLIB_SET_ERR(ZELK_ERR_USER_EXISTS);
            return -1;
        }
    } else if (ZELKUserDBCheckExists(pDb, rec.key.c_str(), rec.key.size(), nullptr, 0) == 1) {
        YLIB_SET_ERR(ZELK_ERR_USER_EXISTS);
        return -1;
    }

    // Must come before the delete: packing or hashing can fail, and at this point returning is
    // enough.
    if (prepare(pUser, old, rec, passwordKept) != 0)
        return -1;
    // A failed delete may already have removed some records, so it is rolled back like a failed
    // store.
    if (old != nullptr && !nameOnly && ZELKUserDBDelete(pDb, old->key.c_str()) != 0) {
        roll_back(pDb, rec, nameOnly, old);
        return -1;
    }
    if (store_new(pDb, rec, nameOnly, old) != 0) {
        roll_back(pDb, rec, nameOnly, old);
        return -1;
    }
    if (pPasswordKept != nullptr)
        *pPasswordKept = passwordKept;
    return 0;
}

extern "C" int ZELKUserDBSet(PZELKUSERDB pDb, const char *szOldKey, size_t cchOldKey,
                             PZELKUSER pUser)
{
    return zelk::user::SetUser(pDb, szOldKey, cchOldKey, pUser, nullptr);
}
