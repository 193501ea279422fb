#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "accounts/internal/pending_changes.h"
#include "accounts/internal/pending_rename.h"
#include "accounts/internal/user_db_internal.h"
#include "accounts/internal/user_set.h"
#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "shares/share_db.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "ylib_lock.h"
#include "zelk_power.h"
#include "zelk_share.h"
#include "zelk_user.h"

namespace {

namespace zu = zelk::user;

constexpr uint32_t kUserBatchLocks = YLIB_LOCK_PW | YLIB_LOCK_GR | YLIB_LOCK_SMB;

struct BatchDbCloser {
    void operator()(ZELKUSERDB *p) const { ZELKUserDBClose(p); }
};


const char *expire_state(const ZELKUSER &stored, const ZELKUSER &asked)
{
    const bool wasOver = ZELKUserCheckExpired(stored.expire) == 1;
    const bool isOver = ZELKUserCheckExpired(asked.expire) == 1;
    if (wasOver && !isOver)
        return "enabled";
    if (!wasOver && isOver)
        return "disabled";
    return "unchanged";
}

// Records an item's code; false (logged) when the record refuses it.
bool set_item_result(PYLIBMRESULT pResult, size_t i, int code)
{
    if (YLIBCMResultSetCoreError(pResult, static_cast<unsigned>(i), code) == 0)
        return true;
    YLOG_DEBUG("YLIBCMResultSetCoreError fail");
    return false;
}

// One item's database change (step 10 of the batch): 0 done or failed
// (the item says which), -1 when the batch must stop.
int change_item(PZELKUSERDB db, zu::BatchItem &item, size_t i, zu::RenameMap &map,
                zu::USER_SET_PLUGIN_DATA &ctx, PYLIBMRESULT pResult)
{
    PZELKUSER user = item.user;
    if (user == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    int rc = 0;
    if (item.oldName != nullptr) {
        const auto key = zu::UpperKey(item.oldName, ZELK_USERDB_KEY_MAX);
        if (!key || key->empty()) {
            YLOG_ERR("YLIBCUnicodeUTF8StrUpper [%s] failed.", item.oldName);
            YLIB_SET_ERR(ZELK_ERR_BAD_NAME);
            return -1;
        }
        PZELKUSER storedRaw = nullptr;
        if (ZELKUserDBGet(db, key->c_str(), &storedRaw) != 0) {
            YLOG_ERR("ZELKUserDBGet failed. ZelkErr=[0x%04X]", YLIBCErrorGetCode());
        } else {
            ctx.expireStates[i] = expire_state(*storedRaw, *user);
        }
        ZELKUserFree(storedRaw);
        // A renamed user's home is always the homes folder's entry of the
        // new name; the caller's record keeps its own text.
        std::string home = std::string(ZELK_USER_HOMES) + "/" + user->szName;
        ZELKUSER view = *user;
        view.szHomeDir = home.data();
        rc = zu::UserSetUpdate(db, item.oldName, &view, map, item);
        user->uid = view.uid;
        user->gid = view.gid;
        if (rc != 0)
            syslog(LOG_NOTICE, "%s:%d UserSetUpdate(%s) failed. [0x%04X %s:%d]", __FILE_NAME__,
                   __LINE__, item.oldName, YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                   YLIBCErrorGetLine());
    } else {
        rc = zu::UserSetNew(db, user);
        if (rc == 0)
            ctx.expireStates[i] = "unchanged";
        else
            syslog(LOG_NOTICE, "%s:%d UserSetNew(%s) failed. [0x%04X %s:%d]", __FILE_NAME__,
                   __LINE__, user->szName, YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                   YLIBCErrorGetLine());
    }
    // A failure always leaves a code in the item, never the 0 of success.
    const int code = rc == 0 ? 0 : (YLIBCErrorGetCode() != 0 ? YLIBCErrorGetCode() : YLIB_ERR_GENERIC);
    if (!set_item_result(pResult, i, code))
        return -1;
    item.changed = rc == 0;
    return 0;
}

// What the rest of the system keeps of the changed users, once the account
// files hold the change. The FTP step marks a plug-in failure and the
// network-backup step fails its item; without a result record (the renames
// a killed batch left) both only log. *carried says whether every step
// that carries a rename (preference and home folders, Samba configuration
// and share cache, group files, VPN privileges) made its change, *listed
// whether the FTP chroot list did: until both did, the pending-rename
// record must stay, for the next batch to finish from it. A created user
// whose home could not be made fails its item, and *homed says so: until
// every home is made, the homes record must stay. 0; -1 when a mark cannot
// be made.
int follow_up(std::vector<zu::BatchItem> &items, const zu::RenameMap &map, PZELKSHAREDB shares,
              PYLIBMRESULT pResult, bool *carried = nullptr, bool *listed = nullptr,
              bool *homed = nullptr)
{
    bool homesMade = true;
    bool ftpFailed = false;
    bool renamesCarried = true;
    std::vector<std::pair<size_t, int>> failedItems;
    {
        ylib::ErrorStateKeeper keep;
        for (const auto &item : items) {
            if (!item.Renamed())
                continue;
            (void)zu::USERIHomeUnmount(item.storedOld);
            if (zu::USERIPreferenceMove(item.storedOld, item.user->szName) != 0)
                renamesCarried = false;
        }
        if (!map.Empty()) {
            ylib::SzHashPtr renames(map.ToHash());
            // Without a Samba configuration no list names anyone.
            const bool samba = shares != nullptr || access(ZELK_SMB_CONF, F_OK) == 0;
            if (!renames ||
                (samba && (shares != nullptr ? zu::ModifySmbConfIn(shares, renames.get())
                                             : ZELKUserModifySmbConf(renames.get())) != 0)) {
                YLOG_ERR("ZELKUserModifySmbConf failed. zelkerr=0x%04X", YLIBCErrorGetCode());
                renamesCarried = false;
            }
            if (!renames || ZELKUserModifyGroup(renames.get()) != 0) {
                YLOG_ERR("ZELKUserModifyGroup failed. zelkerr=0x%04X", YLIBCErrorGetCode());
                renamesCarried = false;
            }
        }
        for (size_t i = 0; i < items.size(); ++i) {
            const auto &item = items[i];
            if (!item.changed)
                continue;
            YLIBCErrorSetCode(0);
            if (zu::USERINetBackupUserSync(item) != 0) {
                // A step that set no code of its own failed a command.
                const int code = YLIBCErrorGetCode();
                failedItems.emplace_back(i, code != 0 ? code : ZELK_ERR_NSS);
            }
            if (zu::USERIVPNPrivilegeSet(item.user->szName, item.oldName != nullptr
                                                                ? item.storedOld.c_str()
                                                                : nullptr) != 0 &&
                item.Renamed())
                renamesCarried = false;
        }
        if (YLIBCFileCheckKeyValue(YLIB_INFO_CONF, ZELK_USER_HOME_SWITCH, "yes", 0) == 1) {
            std::vector<size_t> unmade;
            if (zu::USERIHomeFolderSet(ZELK_USER_HOMES, items, &unmade) != 0)
                renamesCarried = false;
            // make_home set the error state of its failure.
            for (const size_t i : unmade)
                failedItems.emplace_back(i, YLIBCErrorGetCode());
            homesMade = unmade.empty();
        }
        ftpFailed = zu::USERIFTPChrootUserSet(items) != 0;
    }
    if (carried != nullptr)
        *carried = renamesCarried;
    if (homed != nullptr)
        *homed = homesMade;
    if (listed != nullptr)
        *listed = !ftpFailed;
    if (pResult == nullptr)
        return 0;
    for (const auto &[i, code] : failedItems)
        if (!set_item_result(pResult, i, code))
            return -1;
    if (ftpFailed && YLIBCMResultSetPluginError(pResult) != 0) {
        YLOG_DEBUG("YLIBCMResultSetPluginError fail");
        return -1;
    }
    return 0;
}

// The renamed items of a batch in its order, as the pending-rename record
// keeps them.
std::vector<zu::PendingRename> renamed_items(const std::vector<zu::BatchItem> &items)
{
    std::vector<zu::PendingRename> out;
    for (const auto &item : items)
        if (item.Renamed())
            out.push_back({item.user->uid, item.storedOld, item.user->szName});
    return out;
}

// The created items of a batch whose homes are still to be made, as the
// homes record keeps them; none while homes are switched off.
std::vector<zu::PendingRename> owed_homes(const std::vector<zu::BatchItem> &items)
{
    std::vector<zu::PendingRename> out;
    if (YLIBCFileCheckKeyValue(YLIB_INFO_CONF, ZELK_USER_HOME_SWITCH, "yes", 0) != 1)
        return out;
    for (const auto &item : items)
        if (item.Created())
            out.push_back({item.user->uid, item.user->szName, item.user->szName});
    return out;
}

// The renames a killed batch recorded, replayed as the items it had.
struct RecordedBatch {
    std::vector<zu::PendingRename> renames;
    std::vector<ZELKUSER> users;  // point into renames
    std::vector<zu::BatchItem> items;
    zu::RenameMap map;
    std::string noPassword;  // the password field: the stored one is kept

    explicit RecordedBatch(std::vector<zu::PendingRename> r) : renames(std::move(r))
    {
        users.resize(renames.size());
        items.resize(renames.size());
        for (size_t i = 0; i < renames.size(); ++i) {
            users[i].szName = renames[i].to.data();
            users[i].szPasswd = noPassword.data();
            users[i].uid = renames[i].uid;
            users[i].gid = 100;
            items[i].oldName = renames[i].from.c_str();
            items[i].user = &users[i];
            items[i].storedOld = renames[i].from;
            items[i].changed = true;
            // No password is known: the network-backup secret of the old
            // name is carried over, none is made.
            items[i].passwordKept = true;
            const auto key = zu::UpperKey(renames[i].from.c_str(), ZELK_USERDB_KEY_MAX);
            map.Add(key.value_or(""), renames[i].from, renames[i].to, renames[i].uid);
        }
    }
    RecordedBatch(const RecordedBatch &) = delete;
    RecordedBatch &operator=(const RecordedBatch &) = delete;
};

// Whether the account database holds every final name of the recorded
// renames with the uid it was given: then the killed batch's dump was
// done, and its follow-up steps belong to the accounts as they are.
bool renames_held(PZELKUSERDB db, const zu::RenameMap &map)
{
    for (const auto &r : map.Pending()) {
        const auto key = zu::UpperKey(r.to.c_str(), ZELK_USERDB_KEY_MAX);
        PZELKUSER raw = nullptr;
        const bool found = key && ZELKUserDBGet(db, key->c_str(), &raw) == 0;
        const std::unique_ptr<ZELKUSER, decltype(&ZELKUserFree)> user(raw, &ZELKUserFree);
        if (!found || std::strcmp(user->szName, r.to.c_str()) != 0 || user->uid != r.uid)
            return false;
    }
    return true;
}

// Finishes what a batch killed between its dump and the end of its
// follow-up steps left undone: the steps run again for its renames (each
// one finds what is done already and leaves it), then its record goes.
void finish_recorded_renames(PZELKSHAREDB shares)
{
    auto pending = zu::ReadPendingRenames();
    if (!pending.empty()) {
        RecordedBatch batch(std::move(pending));
        bool held = false;
        {
            std::unique_ptr<ZELKUSERDB, BatchDbCloser> db(ZELKUserDBOpen());
            held = db && renames_held(db.get(), batch.map);
        }
        if (held) {
            YLOG_ERR("Finishing the renames of an interrupted user batch.");
            bool carried = false, listed = false;
            (void)follow_up(batch.items, batch.map, shares, nullptr, &carried, &listed);
            if (!carried || !listed) {
                YLOG_ERR("The renames of an interrupted user batch are not finished yet; "
                         "the next batch goes on with them.");
                return;
            }
        } else {
            YLOG_ERR("The renames of an interrupted user batch did not reach the accounts; "
                     "their folders and lists stay as they are.");
        }
    }
    zu::RemovePendingRenames();
}

// Steps 9 to 19: the changes under the account locks.
int change_users(std::vector<zu::BatchItem> &items, zu::USER_SET_PLUGIN_DATA &ctx,
                 PYLIBMRESULT pResult)
{
    // The share database is read before any user changes when a name
    // changes beyond its case, here or in a batch a kill interrupted: built
    // afterwards from the Samba configuration, its lists would have lost
    // the renamed users already (a name that differs only in case still
    // matches). A batch that renames nobody (the start-up upgrade renewing
    // uids) leaves the build to whoever reads the shares next.
    const bool renames =
        std::any_of(items.begin(), items.end(),
                    [](const zu::BatchItem &i) { return i.RenamesBeyondCase(); }) ||
        !zu::ReadPendingRenames().empty() || !zu::ReadPending(zu::PendingKind::GroupRenames).empty();
    // Without it no rename could reach the shares' lists of a Samba
    // configuration there is: the batch fails before it changes anyone,
    // and its retry builds the database again.
    zelk::share::ShareDb shares(renames ? ZELKShareDBOpen() : nullptr);
    if (renames && !shares) {
        YLOG_ERR("ZELKShareDBOpen failed. zelkerr=0x%04X", YLIBCErrorGetCode());
        if (access(ZELK_SMB_CONF, F_OK) == 0) {
            if (YLIBCErrorGetCode() == 0)
                YLIB_SET_ERR(YLIB_ERR_OPEN);
            return -1;
        }
    }
    {
        ylib::ErrorStateKeeper keep;
        zu::RemoveDumpLeftovers();
        zu::FinishRecordedGroupRenames(shares.get());
        finish_recorded_renames(shares.get());
        zu::FinishRecordedHomes();
    }
    std::unique_ptr<ZELKUSERDB, BatchDbCloser> db(ZELKUserDBOpen());
    if (!db) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    zu::RenameMap map;
    bool anyChanged = false;
    for (size_t i = 0; i < items.size(); ++i) {
        if (change_item(db.get(), items[i], i, map, ctx, pResult) != 0)
            return -1;
        anyChanged = anyChanged || items[i].changed;
    }
    if (!anyChanged)
        return -1;
    // Written before the account files: a batch killed after them leaves
    // the record, and the next batch moves the folders and lists.
    // So is the record of the homes still to be made.
    // A rename without its record could not be finished after a failure
    // or a power cut among its steps: it is not begun.
    const auto renamed = renamed_items(items);
    const bool recorded = !renamed.empty();
    if (recorded && zu::WritePendingRenames(renamed) != 0) {
        YLOG_ERR("The pending-rename record cannot be written; no user is changed.");
        // The tables hold changes the files never got: rebuilt from the files.
        zu::MarkForRebuild(db.get());
        const int code = YLIBCErrorGetCode() != 0 ? YLIBCErrorGetCode() : YLIB_ERR_WRITE;
        YLIB_SET_ERR(code);
        for (size_t i = 0; i < items.size(); ++i) {
            items[i].changed = false;
            if (!set_item_result(pResult, i, code))
                return -1;
        }
        return -1;
    }
    const auto homes = owed_homes(items);
    const bool homesRecorded =
        !homes.empty() && zu::WritePending(zu::PendingKind::UserHomes, homes) == 0;
    if (ZELKUserDBDump(db.get()) != 0) {
        YLOG_ERR("ZELKUserDBDump failed. zelkerr=0x%04X", YLIBCErrorGetCode());
        ylib::ErrorStateKeeper keep;
        // The records stay: a dump that failed among its renames leaves
        // files with the new names and the new users, and the next batch
        // finishes the dump and then the renames and the homes from the
        // records (or, finding that no account took the new name, or no
        // user of the record's name and uid, drops them).
        // Every item fails: its change is not (or not yet) in the files.
        for (size_t i = 0; i < items.size(); ++i) {
            items[i].changed = false;
            if (!set_item_result(pResult, i, ZELK_ERR_NSS))
                return -1;
        }
        return -1;
    }
    db.reset();
    bool carried = false, listed = false, homed = false;
    const int followed = follow_up(items, map, shares.get(), pResult, &carried, &listed, &homed);
    {
        ylib::ErrorStateKeeper keep;
        if (recorded && carried && listed)
            zu::RemovePendingRenames();
        // A home not made keeps the record: the next batch makes it.
        if (homesRecorded && homed)
            zu::RemovePending(zu::PendingKind::UserHomes);
    }
    if (followed != 0)
        return -1;
    if (!renamed.empty() && !carried) {
        // A rename not carried everywhere is a failed change: the next
        // batch finishes it from the record.
        const int code = YLIBCErrorGetCode() != 0 ? YLIBCErrorGetCode() : YLIB_ERR_WRITE;
        YLIB_SET_ERR(code);
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].Renamed() && !set_item_result(pResult, i, code))
                return -1;
        return -1;
    }
    return YLIBCMResultCoreSuccess(pResult) == 1 && YLIBCMResultPluginSuccess(pResult) == 1 ? 0
                                                                                           : -1;
}

int locked_change(std::vector<zu::BatchItem> &items, zu::USER_SET_PLUGIN_DATA &ctx,
                  PYLIBMRESULT pResult)
{
    if (YLIBCFileLock(kUserBatchLocks | YLIB_LOCK_EX | YLIB_LOCK_NB, 5) != 0) {
        YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
        return -1;
    }
    int result = change_users(items, ctx, pResult);
    if (YLIBCFileUnlock(kUserBatchLocks) != 0) {
        YLIB_SET_ERR(YLIB_ERR_UNLOCK);
        result = -1;
    }
    return result;
}

int run_batch(const char *const *rgszOldName, PZELKUSER const *rgpUser, int n,
              PYLIBMRESULT *ppResult)
{
    PYLIBMRESULT result = YLIBCMResultInit(*ppResult, static_cast<unsigned>(n), ZELK_ERR_NSS);
    *ppResult = result;
    if (result == nullptr)
        return -1;
    int *codes = YLIBCMResultCoreErrorsGet(result);
    if (codes == nullptr) {
        YLOG_ERR("YLIBCMResultCoreErrorsGet fail");
        return -1;
    }
    std::vector<zu::BatchItem> items(static_cast<size_t>(n));
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].oldName = rgszOldName[i];
        items[i].user = rgpUser[i];
    }
    zu::USER_SET_PLUGIN_DATA ctx{};
    if (zu::USERIPluginInit(&ctx, rgszOldName, rgpUser, n, codes) != 0)
        return -1;
    if (zu::USERIPluginAction(ZELK_PLUGIN_ACTION_PRE, &ctx) != 0)
        YLOG_ERR("Fail to execute user plugin (PRE)");
    int rc = -1;
    if (zu::USERICheckValidAdmin(rgszOldName, rgpUser, n) == 1)
        rc = locked_change(items, ctx, result);
    // The after-change scripts see the outcome; the caller sees the error
    // state the batch ended with, not theirs (the run keeps it).
    ctx.result = rc;
    if (zu::USERIPluginAction(ZELK_PLUGIN_ACTION_POST, &ctx) != 0)
        YLOG_ERR("Fail to execute user plugin (POST)");
    zu::USERIPluginExit(&ctx);
    return rc;
}

}  // namespace

extern "C" int ZELKUserSetMulti(const char *const *rgszOldName, PZELKUSER const *rgpUser, int n,
                                PYLIBMRESULT *ppResult)
{
    int result = -1;
    if (rgszOldName == nullptr || rgpUser == nullptr || n < 0 || ppResult == nullptr ||
        *ppResult == nullptr)
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
    else if (n == 0)
        result = 0;
    else
        result = run_batch(rgszOldName, rgpUser, n, ppResult);
    // Whatever happened: the control daemon and the RADIUS daemon read the
    // accounts afresh.
    ylib::ErrorStateKeeper keep;
    if (ZELKQlamdSignal(ZELK_USER_SET_SIGNAL) != 0)
        YLOG_ERR("ZELKQlamdSignal(%d) failed.", ZELK_USER_SET_SIGNAL);
    zu::USERIRadiusReload();
    return result;
}
