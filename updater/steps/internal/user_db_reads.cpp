/*
 * Batch reads of user records, each batch under a single lock and a single open of the database.
 * The two readers pass their loop to WithUserDb, which holds the lock and the handle around it.
 * Results line up with the names by index, and whatever could not be read stays empty for the
 * caller to look up singly.
 */
#include "updater/steps/internal/user_db_reads.h"

#include <cstring>
#include <strings.h>

#include "ylib_bdb.h"
#include "ylib_lock.h"
#include "ylib_unicode.h"
#include "zelk_user.h"

namespace updt::steps {

namespace {

// Runs read(db) on the user database under "pw" shared (non-blocking tries
// for 5 seconds), the lock and open of the accounts module's own readers;
// false when either could not be had.
template <typename Read>
bool WithUserDb(Read read)
{
    if (YLIBCFileLock(YLIB_LOCK_PW | YLIB_LOCK_SH | YLIB_LOCK_NB, 5) != 0)
        return false;
    // The lambda gives the open its own early return, so the unlock below runs whether or not the
    // database opened.
    const bool opened = [&] {
        PZELKUSERDB db = ZELKUserDBOpen();
        if (db == nullptr)
            return false;
        read(db);
        ZELKUserDBClose(db);
        return true;
    }();
    YLIBCFileUnlock(YLIB_LOCK_PW);
    return opened;
}

bool IsLocalName(const std::string &name)
{
    // A backslash or an at sign marks a name as not local: "DOM\bob" and "bob@dom" are left out,
    // "bob" is read.
    return name.find_first_of("\\@") == std::string::npos;
}

}  // namespace

std::vector<std::optional<UserIds>> ReadUserIds(const std::vector<std::string> &names,
                                                size_t from)
{
    // Sized for all names up front, so a failed lock or open, whose result is ignored below, still
    // returns one empty entry per name.
    std::vector<std::optional<UserIds>> ids(names.size());
    WithUserDb([&](PZELKUSERDB db) {
        char key[ZELK_USERDB_KEY_MAX];
        for (size_t i = from; i < names.size(); ++i) {
            if (!IsLocalName(names[i]) ||
                YLIBCUnicodeUTF8StrUpper(names[i].c_str(), key, sizeof key) < 0)
                continue;
            PZELKUSER user = nullptr;
            // An id of UINT32_MAX is treated as no id, and the entry stays empty.
            if (ZELKUserDBGet(db, key, &user) == 0 && user != nullptr &&
                user->uid != UINT32_MAX && user->gid != UINT32_MAX)
                ids[i] = UserIds{user->uid, user->gid};
            // The record is freed on each pass; the ids were copied out before.
            ZELKUserFree(user);
        }
    });
    return ids;
}

std::vector<ylib::SzListPtr> ReadPrivilegeLists(const std::vector<std::string> &names)
{
    std::vector<ylib::SzListPtr> lists(names.size());
    WithUserDb([&](PZELKUSERDB db) {
        for (size_t i = 0; i < names.size(); ++i) {
            const char *name = names[i].c_str();
            if (strcasecmp(name, "admin") == 0 || strcasecmp(name, "guest") == 0)
                continue;
            PYLIBSZLIST list = YLIBCListDBGet1(db->pPWDAppPriv, name, 0);
            // The entry takes over the list, stored or default, and frees it when the vector goes.
            lists[i].reset(list != nullptr ? list : USERIPrivilegeDefaultGet());
        }
    });
    return lists;
}

}  // namespace updt::steps
