#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <syslog.h>

#include "accounts/internal/group_db_internal.h"
#include "accounts/internal/id_table.h"
#include "accounts/internal/pending_changes.h"
#include "accounts/internal/pending_rename.h"
#include "accounts/internal/user_db_internal.h"
#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "core/internal/plugin_run.h"
#include "shares/share_db.h"
#include "ylib_lock.h"
#include "ylib_plugin.h"
#include "ylib_unicode.h"
#include "zelk_group.h"
#include "zelk_share.h"

namespace {

namespace zu = zelk::user;

constexpr uint32_t kGroupSetLocks = YLIB_LOCK_PW | YLIB_LOCK_GR | YLIB_LOCK_SMB;

struct GroupSetDbClose {
    void operator()(PZELKGROUPDB p) const { ZELKGroupDBClose(p); }
};
using GroupSetDb = std::unique_ptr<ZELKGROUPDB, GroupSetDbClose>;

// Whether the upper-cased name is stored: true, false, or nullopt when the
// table could not be read.
std::optional<bool> group_set_key_stored(PZELKGROUPDB pDb, const std::string &key,
                                         char *szSpelling, size_t cbSpelling)
{
    if (ZELKGroupDBCheckExists(pDb, key.c_str(), key.size(), szSpelling, cbSpelling) == 1)
        return true;
    if (YLIBCErrorGetCode() == ZELK_ERR_GROUP_NOT_FOUND)
        return false;
    return std::nullopt;
}

// The stored spelling of the group to change; nullopt with the error state
// set (0x1800 when it is missing).
std::optional<std::string> group_set_old_spelling(PZELKGROUPDB pDb, const char *szOldName)
{
    const auto oldKey = zu::UpperKey(szOldName, zelk::group::kGroupKeyMax);
    if (!oldKey) {
        YLOG_ERR("YLIBCUnicodeUTF8StrUpper failed, str=%s.", szOldName);
        return std::nullopt;
    }
    if (oldKey->empty()) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return std::nullopt;
    }
    char spelling[zelk::group::kGroupKeyMax] = "";
    const auto stored = group_set_key_stored(pDb, *oldKey, spelling, sizeof spelling);
    if (!stored)
        return std::nullopt;
    if (!*stored) {
        YLIB_SET_ERR(ZELK_ERR_GROUP_NOT_FOUND);
        return std::nullopt;
    }
    return std::string(spelling);
}

// Stores the group, the gid handed out and the group files. A failure
// after the first write leaves the database marked for rebuild, so the
// next open takes the group files, which never got the change.
int group_set_store(PZELKGROUPDB pDb, const std::string *oldKey, PZELKGROUP pGroup,
                    bool newGid)
{
    if (ZELKGroupDBSet(pDb, oldKey != nullptr ? oldKey->c_str() : nullptr,
                       oldKey != nullptr ? oldKey->size() : 0, pGroup) != 0) {
        YLOG_ERR("ZELKGroupDBSet failed. zelkerr=0x%04X", YLIBCErrorGetCode());
        zelk::group::MarkGroupDbForRebuild(pDb);
        return -1;
    }
    if (newGid && zu::StoreCurrentId(pDb->pGRPGID, ZELK_GROUPDB_CURRENT_GID,
                                     ZELK_GROUPDB_CURRENT_GID_LEN, pGroup->gid) != 0) {
        const ylib::ErrorStateKeeper keep;
        zelk::group::MarkGroupDbForRebuild(pDb);
        return -1;
    }
    if (ZELKGroupDBDump(pDb) != 0) {
        const ylib::ErrorStateKeeper keep;
        YLOG_ERR("ZELKGroupDBDump failed. zelkerr=0x%04X", YLIBCErrorGetCode());
        zelk::group::MarkGroupDbForRebuild(pDb);
        return -1;
    }
    return 0;
}

// The change, under the three locks held exclusive.
int group_set_change(const char *szOldName, PZELKGROUP pGroup)
{
    {
        const ylib::ErrorStateKeeper keep;
        zu::RemoveDumpLeftovers();
        zu::FinishRecordedGroupRenames(nullptr);
    }
    GroupSetDb db(ZELKGroupDBOpen());
    if (!db) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    const bool newGid = pGroup->gid == UINT32_MAX;
    if (newGid) {
        uint32_t gid = UINT32_MAX;
        if (ZELKGroupGetFreeGid(db.get(), &gid) != 0 || gid == UINT32_MAX) {
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return -1;
        }
        pGroup->gid = gid;
    }
    // Names the database would refuse are refused before anything is
    // written, so that only a failure after a write marks it for rebuild.
    const auto newKey = zu::UpperKey(pGroup->szName, zelk::group::kGroupKeyMax);
    if (!newKey || newKey->empty() || BlZELKGroupIsValidName(pGroup->szName) != 1) {
        syslog(LOG_NOTICE, "%s:%d pGroup->szName[%s] is BAD.", __FILE_NAME__, __LINE__,
               pGroup->szName);
        YLIB_SET_ERR(ZELK_ERR_GROUP_BAD_NAME);
        return -1;
    }
    const auto newStored = group_set_key_stored(db.get(), *newKey, nullptr, 0);
    if (!newStored)
        return -1;
    const bool sameGroup =
        szOldName != nullptr && YLIBCUnicodeUTF8StrCaseCmp(szOldName, pGroup->szName) == 0;
    if (!sameGroup && *newStored) {
        YLIB_SET_ERR(ZELK_ERR_GROUP_EXISTS);
        return -1;
    }
    if (sameGroup && !*newStored) {
        YLIB_SET_ERR(ZELK_ERR_GROUP_NOT_FOUND);
        return -1;
    }
    if (szOldName == nullptr)
        return group_set_store(db.get(), nullptr, pGroup, newGid);

    const auto oldSpelling = group_set_old_spelling(db.get(), szOldName);
    if (!oldSpelling)
        return -1;
    const auto oldKey = zu::UpperKey(oldSpelling->c_str(), zelk::group::kGroupKeyMax);
    if (!oldKey)
        return -1;
    // The share database is opened before anything changes: one that
    // cannot be opened leaves the group as it was, never renamed in the
    // group files but not in the folders' lists.
    zelk::share::ShareDb shares;
    const bool renamed = *oldSpelling != pGroup->szName;
    if (renamed) {
        shares.reset(ZELKShareDBOpen());
        if (!shares) {
            YLIB_SET_ERR(YLIB_ERR_OPEN);
            return -1;
        }
    }
    // Written before the group files: a change killed after them leaves the
    // record, and the next change renames the group in the lists.
    const bool recorded =
        renamed && zu::WritePending(zu::PendingKind::GroupRenames,
                                    {{pGroup->gid, *oldSpelling, std::string(pGroup->szName)}}) == 0;
    const auto forget = [recorded] {
        const ylib::ErrorStateKeeper keep;
        if (recorded)
            zu::RemovePending(zu::PendingKind::GroupRenames);
    };
    if (group_set_store(db.get(), &*oldKey, pGroup, newGid) != 0) {
        forget();
        return -1;
    }
    if (ZELKGroupDBClose(db.release()) != 0)
        return -1;
    if (renamed && (zelk::group::RenameGroupInShares(shares.get(), oldSpelling->c_str(),
                                                     pGroup->szName) != 0 ||
                    ZELKShareDBClose(shares.release()) != 0)) {
        // The record stays: the next change writes the lists again.
        YLOG_ERR("Rename group in smb.conf failed.");
        return -1;
    }
    forget();
    return 0;
}

}  // namespace

extern "C" int ZELKGroupSet(const char *szOldName, PZELKGROUP pGroup)
{
    if (pGroup == nullptr || pGroup->szName == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The plug-ins never change what the caller learns.
    ylib::plugin::ScopedRun plugins;
    const auto tell = [&](int type, int result) {
        (void)plugins.Action(type, [&](PLUGIN_COMMON_DATA *ctx) {
            return GROUPIPluginArgSet(ctx, szOldName, pGroup->szName, result);
        });
    };
    (void)plugins.Init("group", "group_set");
    tell(ZELK_PLUGIN_ACTION_PRE, 0);
    int result = -1;
    if (YLIBCFileLock(kGroupSetLocks | YLIB_LOCK_EX | YLIB_LOCK_NB, 5) != 0) {
        YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
    } else {
        result = group_set_change(szOldName, pGroup);
        if (YLIBCFileUnlock(kGroupSetLocks) != 0) {
            YLIB_SET_ERR(YLIB_ERR_UNLOCK);
            result = -1;
        }
    }
    // After the locks are released: a post script that reads the groups
    // through the library would otherwise wait for this process.
    tell(ZELK_PLUGIN_ACTION_POST, result == 0 ? 0 : -1);
    plugins.Exit();
    return result;
}
