// Shared pieces of the user database: the account files and table files,
// keys, stored text records and the rules that several operations apply.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <sys/types.h>

#include "core/internal/source_stamp.h"
#include "zelk_user.h"

namespace ylib::bdb {
class TableWalker;
}

namespace zelk::user {

inline constexpr const char *kPasswd = "/etc/passwd";
inline constexpr const char *kShadow = "/etc/shadow";
inline constexpr const char *kUserConf = "/etc/zelkuser.conf";
inline constexpr const char *kSmbPasswd = "/usr/zelk/etc/private/smbpasswd";
inline constexpr const char *kAppPriv = "/etc/zelkappprivilege.conf";

// The files the tables are built from, in the order of their looks.
inline constexpr const char *kUserSources[5] = {kPasswd, kShadow, kUserConf, kSmbPasswd, kAppPriv};
using UserSourceLooks = std::array<ylib::bdb::SourceLook, 5>;
// Looks at every source (ownWrite: the files a dump has just put in place
// under the writers' lock); false with the error set.
bool LookAtUserSources(UserSourceLooks &looks, bool ownWrite);
// Stores the looks into the tables built from them, as UserDbConfSyncTimeSet
// does. 0; -1.
int StoreUserSourceLooks(PZELKUSERDB pDb, const UserSourceLooks &looks);

// Marker of the index line of "/etc/zelkuser.conf": "#$" tag "$".
inline constexpr const char *kUidIndexTag = "_@UID__INDEX@_";

// One table of the database, in the order tables are opened and renamed:
// name, misc, shadow, smb, uid, application privileges.
struct TableSpec {
    PYLIBBDB ZELKUSERDB::*member;
    const char *suffix;
    bool dup;
    bool secret;  // holds password data: its files are private to root
};
inline constexpr TableSpec kTables[6] = {
    {&ZELKUSERDB::pPWDName, ".name.2668", false, false},
    {&ZELKUSERDB::pPWDZelkser, ".misc.2668", false, false},
    {&ZELKUSERDB::pPWDShadow, ".shadow.2668", false, true},
    {&ZELKUSERDB::pPWDSMB, ".smb.2668", false, true},
    {&ZELKUSERDB::pPWDUID, ".uid.2668", true, false},
    {&ZELKUSERDB::pPWDAppPriv, ".appprivilege.2668", false, false},
};

// 2 with a backslash, else 8 with "@", else 1; 0 for NULL.
int AccountNameType(const char *szName);

// The name upper-cased within a buffer of cbBuf bytes (the stored keys
// never were longer); nullopt with the error state set.
std::optional<std::string> UpperKey(const char *szName, int cbBuf = ZELK_USERDB_KEY_MAX);

// "%016u" of the uid: the uid table's key (stored with its zero).
std::string UidKey(uint32_t uid);

// A decimal id; "-1" reads as all ones. false for text strtoul rejects or
// for a value that does not fit in 32 bits.
bool ParseId(const char *szText, uint32_t *pId);

// The id field of an account line: strtoul reads "abc" as 0, so only a
// field that begins with "0" is id 0. false with 0x4000.
bool ParseAccountId(std::string_view field, uint32_t *pId);

// Stores an account's line under its key and the id record naming it
// ("%016u" of the id); a failure is logged. 0; -1.
int PutNameAndId(PYLIBBDB pName, PYLIBBDB pIds, const std::string &key, std::string_view line,
                 uint32_t id);

// Records whose keys and values are text stored with their zero.
// nullopt when absent (0x2000) or unreadable (the get's code).
std::optional<std::string> GetText(PYLIBBDB pTable, const std::string &key);

// The user and group "check exists" answer: 1 when the name table holds the
// key, with the stored spelling (the line up to its first ":") copied into
// szBuf when one is given; 0 and the error state otherwise (cNotFound for a
// missing name).
int CheckNameExists(PYLIBBDB pNames, const char *szKey, size_t cchKey, char *szBuf,
                    size_t cbBuf, int cNotFound);
int PutText(PYLIBBDB pTable, const std::string &key, std::string_view value);
// Removes the key; an absent key is no failure. 0; -1.
int DeleteIfPresent(PYLIBBDB pTable, const std::string &key);

// Users the system keeps: uid 1024 and below (1025 too while the guest
// account is supported), except 1022.
bool IsProtectedUid(uint32_t uid);

// Sets every table's sync time to 0 so that the next open rebuilds the
// database from the account files; used after a change that left the
// tables and the files apart.
void MarkForRebuild(PZELKUSERDB pDb);

// ZELKUserDBAppPrivDump with the walker of a dump that reads several tables.
void AppPrivDump(PYLIBBDB pTable, FILE *fp, ylib::bdb::TableWalker &walker);

// ZELKUserDBSet, also telling whether the record's password was the stored
// hash handed back, so that the stored password was kept (*pPasswordKept,
// set on success; may be NULL).
int SetUser(PZELKUSERDB pDb, const char *szOldKey, size_t cchOldKey, PZELKUSER pUser,
            bool *pPasswordKept);

// Splits at the separator keeping empty fields.
std::vector<std::string_view> SplitAt(std::string_view line, char sep);
inline std::vector<std::string_view> SplitColon(std::string_view line) { return SplitAt(line, ':'); }

// ZELKUserIGetValidUserList on a list of names.
int ValidUserListOf(const std::vector<std::string_view> &names, char **pszBuf, size_t *pcbBuf,
                    struct _tag_ZELKGROUPDB *pGroupDb, PZELKUSERDB pUserDb);

// The list's non-empty ids in byte order, in a new list; nullptr with the
// error state set (the failing push logged with szKey).
PYLIBSZLIST SortedIds(const YLIBSZLIST *pList, const char *szKey);

// The passwd record stored under the key, unpacked (free() it); nullptr
// with 0x1D00 when absent, or when unreadable and allUnreadableMissing;
// else the read's own code.
PZELKUSERPWD ReadPasswdRecord(PZELKUSERDB pDb, const std::string &key, bool allUnreadableMissing);

// Effective uid 0 while the object lives (the database files belong to
// root), the caller's own again afterwards; failures are logged.
class RootEuid {
public:
    RootEuid();
    ~RootEuid();
    RootEuid(const RootEuid &) = delete;
    RootEuid &operator=(const RootEuid &) = delete;

private:
    uid_t saved_;
};

// Reads a file line by line (any length), the newline cut off.
class LineFile {
public:
    explicit LineFile(const char *path) : fp_(std::fopen(path, "re")) {}
    ~LineFile();
    LineFile(const LineFile &) = delete;
    LineFile &operator=(const LineFile &) = delete;
    bool Open() const { return fp_ != nullptr; }
    // false at the end of the file or on a read error (see Failed()).
    bool Next(std::string &line);
    bool Failed() const { return fp_ != nullptr && std::ferror(fp_) != 0; }

private:
    FILE *fp_;
    char *buf_ = nullptr;
    size_t cb_ = 0;
};

// Calls each(line) for every line of a source file that is not empty and
// does not begin with "#" (its newline cut off). 0; -1: 0x0900 without the
// file, each's own failure, or 0x0A00 for a read error before the end.
int ForEachSourceLine(const char *path, const std::function<int(const std::string &)> &each);

// The lines of a source file stored under the upper-cased text before
// their first szDelim (keys of at most cbKey bytes); a line without it is
// logged as a format error of a szKind name and skipped. 0; -1.
int BuildKeyedLines(PYLIBBDB pTable, const char *szPath, const char *szDelim, int cbKey,
                    const char *szKind);

}  // namespace zelk::user
