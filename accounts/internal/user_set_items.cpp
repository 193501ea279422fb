/*
 * Applies single creates and modifies of a user batch to the database and records the resulting
 * renames. Both operations check the name's upper-cased key, fill in ids the caller left open and
 * then write through SetUser. A modify also reads the stored user first, because its spelling
 * feeds the batch item and the rename map. The map is shared by the whole batch: it refuses a
 * second item for the same old name and follows chains of renames to the final name.
 */
#include <cstring>
#include <string>
#include <syslog.h>

#include "accounts/internal/id_table.h"
#include "accounts/internal/user_db_internal.h"
#include "accounts/internal/user_set.h"
#include "core/internal/log.h"
#include "ylib_unicode.h"

namespace zelk::user {

namespace {

// As a uid or gid in the caller's record this means "not given": a create picks a free uid, a
// modify keeps the stored one, and the gid becomes 100.
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
// The one user below the uid range that may be moved onto a free uid.
constexpr uint32_t kMovableUid = 1022;

// Lets a unique_ptr release a record fetched from the database on every return path.
struct SetUserDeleter {
    void operator()(ZELKUSER *p) const { ZELKUserFree(p); }
};

// The upper-cased key of a name, refused when empty.
std::optional<std::string> batch_key(const char *szName)
{
    auto key = UpperKey(szName, ZELK_USERDB_KEY_MAX);
    // An empty key is reported like a failed conversion, so callers have one bad-name case to
    // handle.
    if (key && key->empty())
        return std::nullopt;
    return key;
}

}  // namespace

void RenameMap::Add(const std::string &oldKey, const std::string &stored,
                    const std::string &newName, uint32_t uid)
{
    const auto newKey = UpperKey(newName.c_str(), ZELK_USERDB_KEY_MAX);
    // Earlier entries that currently end at the old name move on with it. After A to C, a rename
    // of C to D finds nowKey C in A's entry and sets its final name to D. An entry whose nowKey is
    // empty can no longer be followed.
    for (auto &e : entries_) {
        if (!e.nowKey.empty() && e.nowKey == oldKey) {
            e.now = newName;
            e.nowKey = newKey.value_or("");
            e.uid = uid;
        }
    }
    for (const auto &e : entries_)
        if (e.key == oldKey)
            return;
    entries_.push_back({oldKey, stored, newName, newKey.value_or(""), uid});
}

std::vector<PendingRename> RenameMap::Pending() const
{
    std::vector<PendingRename> out;
    for (const auto &e : entries_)
        if (e.now != e.original)
            out.push_back({e.uid, e.original, e.now});
    return out;
}

bool RenameMap::Empty() const
{
    // Entries may exist while no name has changed, so the names are compared instead of testing
    // the vector's size.
    for (const auto &e : entries_)
        if (e.now != e.original)
            return false;
    return true;
}

PYLIBSZHASH RenameMap::ToHash() const
{
    // The caller owns the returned hash. With no renames it is allocated but holds no entries, so
    // null means failure only.
    PYLIBSZHASH hash = YLIBCSzHashAlloc(512);
    if (hash == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    for (const auto &e : entries_) {
        if (e.now == e.original)
            continue;
        if (YLIBCSzHashSetValue(&hash, e.key.c_str(), e.now.c_str()) < 0) {
            YLOG_ERR("HashSetValue failed.");
            YLIBCSzHashFree(hash);
            return nullptr;
        }
    }
    return hash;
}

int UserSetNew(PZELKUSERDB pDb, PZELKUSER pUser)
{
    if (pDb == nullptr || pUser == nullptr || pUser->szName == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const auto key = batch_key(pUser->szName);
    if (!key) {
        syslog(LOG_NOTICE, "%s:%d pUser->szName[%s] is BAD.", __FILE_NAME__, __LINE__,
               pUser->szName);
        YLIB_SET_ERR(ZELK_ERR_BAD_NAME);
        return -1;
    }
    if (ZELKUserDBCheckExists(pDb, key->c_str(), key->size(), nullptr, 0) == 1) {
        YLIB_SET_ERR(ZELK_ERR_USER_EXISTS);
        YLOG_ERR("pUser->szName[%s] is EXIST.", pUser->szName);
        return -1;
    }
    if (pUser->gid == kAllOnes)
        pUser->gid = 100;
    // Remembered because pUser->uid is overwritten below, and both the rollback and the counter
    // update depend on who chose the uid.
    const bool chosen = pUser->uid == kAllOnes;
    if (chosen) {
        uint32_t uid = 0;
        if (ZELKUserGetFreeUid(pDb, &uid) != 0) {
            YLOG_ERR("ZELKUserGetFreeUid failed. ZelkErr=[0x%04X]", YLIBCErrorGetCode());
            return -1;
        }
        pUser->uid = uid;
    }
    if (SetUser(pDb, nullptr, 0, pUser, nullptr) != 0) {
        if (chosen)
            pUser->uid = kAllOnes;  // the record says again what the caller asked
        return -1;
    }
    // The counter follows only a uid picked here and only after the user was written, so a refused
    // create does not advance it.
    if (chosen && StoreCurrentId(pDb->pPWDUID, ZELK_USERDB_CURRENT_UID, ZELK_USERDB_CURRENT_UID_LEN,
                                 pUser->uid) != 0)
        return -1;
    return 0;
}

int UserSetUpdate(PZELKUSERDB pDb, const char *szOldName, PZELKUSER pUser, RenameMap &map,
                  BatchItem &item)
{
    if (pDb == nullptr || szOldName == nullptr || pUser == nullptr || pUser->szName == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const auto newKey = batch_key(pUser->szName);
    if (!newKey) {
        YLIB_SET_ERR(ZELK_ERR_BAD_NAME);
        syslog(LOG_NOTICE, "%s:%d pUser->szName[%s] is BAD.", __FILE_NAME__, __LINE__,
               pUser->szName);
        return -1;
    }
    const bool newExists =
        ZELKUserDBCheckExists(pDb, newKey->c_str(), newKey->size(), nullptr, 0) == 1;
    // A real rename needs a free target name, while a modify or a change of case needs the name to
    // exist. Renaming bob to Bob finds its own key BOB, which must not count as a clash.
    if (YLIBCUnicodeUTF8StrCaseCmp(szOldName, pUser->szName) != 0) {
        if (newExists) {
            YLIB_SET_ERR(ZELK_ERR_USER_EXISTS);
            YLOG_ERR("pUser->szName[%s] is EXIST.", pUser->szName);
            return -1;
        }
    } else if (!newExists) {
        YLIB_SET_ERR(ZELK_ERR_USER_NOT_FOUND);
        YLOG_ERR("szOldName=[%s] is NOT EXIST.", szOldName);
        return -1;
    }
    const auto oldKey = batch_key(szOldName);
    if (!oldKey) {
        YLIB_SET_ERR(ZELK_ERR_BAD_NAME);
        YLOG_ERR("YLIBCUnicodeUTF8StrUpper [%s] failed.", szOldName);
        return -1;
    }
    // Each old name may be worked once per batch; a second item would otherwise act on a user the
    // first has already changed.
    if (map.Seen(*oldKey)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        syslog(LOG_NOTICE, "%s:%d Duplicated key:[%s]", __FILE_NAME__, __LINE__, oldKey->c_str());
        return -1;
    }
    // The stored user gives the spelling every path and list is worked with.
    PZELKUSER storedRaw = nullptr;
    if (ZELKUserDBGet(pDb, oldKey->c_str(), &storedRaw) != 0) {
        ZELKUserFree(storedRaw);
        YLIB_SET_ERR(ZELK_ERR_USER_NOT_FOUND);
        YLOG_ERR("szOldName=[%s] is NOT EXIST.", szOldName);
        return -1;
    }
    std::unique_ptr<ZELKUSER, SetUserDeleter> stored(storedRaw);
    // Marked before the write, so a repeat of this name is refused even if the change below fails.
    map.MarkSeen(*oldKey);

    // The record is the caller's and is edited in place; the asked values are put back whenever
    // the change fails.
    const uint32_t askedUid = pUser->uid;
    const uint32_t askedGid = pUser->gid;
    if (pUser->gid == kAllOnes)
        pUser->gid = 100;
    if (pUser->uid == kAllOnes) {
        pUser->uid = stored->uid;
        // A stored uid of 1022 is not kept when the caller leaves the uid open: the user moves to
        // a free one. An explicitly given uid skips this.
        if (stored->uid == kMovableUid) {
            uint32_t uid = 0;
            if (ZELKUserGetFreeUid(pDb, &uid) != 0) {
                YLOG_ERR("ZELKUserGetFreeUid failed. ZelkErr=[0x%04X]", YLIBCErrorGetCode());
                pUser->uid = askedUid;
                pUser->gid = askedGid;
                return -1;
            }
            pUser->uid = uid;
        }
    }
    bool kept = false;
    if (SetUser(pDb, oldKey->c_str(), oldKey->size(), pUser, &kept) != 0) {
        pUser->uid = askedUid;
        pUser->gid = askedGid;
        return -1;
    }
    // Reached only after SetUser succeeded, so neither the item nor the map learns of a rename
    // that did not happen.
    item.storedOld = stored->szName;
    item.passwordKept = kept;
    map.Add(*oldKey, item.storedOld, pUser->szName, pUser->uid);
    return 0;
}

}  // namespace zelk::user
