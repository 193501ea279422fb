// Pieces shared by the user look-ups and enumerations: the "pw" read lock,
// an owned database handle, users from the name service and the walk of
// the name table.
#pragma once

#include <cstdint>
#include <functional>
#include <pwd.h>
#include <string>
#include <string_view>

#include "ylib_hash.h"
#include "ylib_list.h"
#include "zelk_user.h"

namespace zelk::user {

// Runs read(db) on the user database opened under "pw" shared
// (non-blocking tries for 5 seconds), closes it and releases the lock.
// read's result; -1 with 0x0400 (no lock), 0x0900 (no database) or 0x0500
// (the release failed, whatever read gave).
int ReadUserDb(const std::function<int(PZELKUSERDB)> &read);

// A passwd look-up by getpwnam_r or getpwuid_r: call(entry, buf, size,
// result) returns the call's error number.
using PasswdCall = std::function<int(struct passwd *, char *, size_t, struct passwd **)>;

// The user the call finds, with its shadow data when readable, as a new
// record in *ppUser. 0; -1 with 0x1D00 (no such user, also for ENOENT or
// ESRCH), 0x2A00 (the name service failed) or 0x0200 (logged with what and
// subject when the buffer would pass its limit).
int NssUserRecord(const PasswdCall &call, const char *what, std::string_view subject,
                  PZELKUSER *ppUser);

// The listing rule of the enumerations: a uid below 1024 only when it is
// 1022, 1025 only while the guest account is supported, all ones always.
bool ListedUid(uint32_t uid);

// One record of the name table as the enumerations see it.
struct NameRecord {
    std::string_view name;  // the stored spelling (before the first ":")
    uint32_t uid;
    uint32_t gid;
    int type;               // ZELK_USER_TYPE_* of the key
};

// Walks the name table from its first record (meta records skipped) and
// hands every record whose type is in the mask and that has its uid and
// gid fields to visit (which returns false to fail the walk). A local
// record must pass the listing rule. 0; -1 with 0x4000 (a uid or gid that
// is no number), 0x9900 (the walk failed) or what visit set.
int WalkNameTable(PZELKUSERDB pDb, int mask, const std::function<bool(const NameRecord &)> &visit);

// Pushes a domain name (one with a backslash) whose key is not yet in the
// hash of names seen and records the key there: 1 added, 0 skipped (not a
// domain name, or seen), -1 (logged). USERIPushDomainUser keys a name by
// itself; the enumerations key it upper-cased (PushDomainUserOnce), since
// a share's list and the user database may spell one user in two cases.
int PushDomainUserKeyed(const char *szName, const char *szKey, PYLIBSZLIST *ppList,
                        PYLIBSZHASH *ppSeen);
int PushDomainUserOnce(const char *szName, PYLIBSZLIST *ppList, PYLIBSZHASH *ppSeen);

// The domain users that shared folders' write lists name (directly, as
// members of a "@group", or every domain user of the database for a group
// holding "\domain users"), each pushed once by PushDomainUserOnce into
// the list with the caller's hash of names seen. The number added; -1 with
// 0x0900 (no share database), 0x0200 or what a step set.
int PushDomainUsersUsed(PYLIBSZLIST *ppList, PYLIBSZHASH *ppSeen);

}  // namespace zelk::user
