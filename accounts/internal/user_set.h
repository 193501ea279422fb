// The pieces of the user batch (ZELKUserSetMulti): the items as the batch
// works them, the rename map, the item changes, the plug-in context and the
// follow-up steps that keep other services in step with the changed users.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "accounts/internal/pending_rename.h"
#include "core/internal/plugin_run.h"
#include "ylib_hash.h"
#include "ylib_mresult.h"
#include "ylib_plugin.h"
#include "ylib_unicode.h"
#include "zelk_share.h"
#include "zelk_user.h"

namespace zelk::user {

// One item of a batch as the batch learns it. Paths and lists are worked
// with the stored spelling of the old name, never the caller's.
struct BatchItem {
    const char *oldName = nullptr;  // the caller's, NULL for a create
    PZELKUSER user = nullptr;       // the caller's record
    std::string storedOld;          // the old name as the database spells it
    bool changed = false;           // the item's database change succeeded
    bool passwordKept = false;      // the record handed the stored hash back
    // A modify whose new name differs byte-wise from the stored old one.
    bool Renamed() const
    {
        return changed && oldName != nullptr && user != nullptr && storedOld != user->szName;
    }
    bool Created() const { return changed && oldName == nullptr; }
    // Before the change: a modify that asks for a name other than the old
    // one beyond its case (lists compare names in any case).
    bool RenamesBeyondCase() const
    {
        return oldName != nullptr && user != nullptr &&
               (user->szName == nullptr || YLIBCUnicodeUTF8StrCaseCmp(oldName, user->szName) != 0);
    }
};

// The renames of one batch in their order. An entry is added only for an
// item whose change succeeded, and a later rename of a name carries every
// earlier entry with it (A to C then C to D leaves A to D).
class RenameMap {
public:
    // The old key was already used by an item of this batch.
    bool Seen(const std::string &oldKey) const { return seen_.count(oldKey) != 0; }
    void MarkSeen(const std::string &oldKey) { seen_.insert(oldKey); }
    // The user stored as `stored` (key oldKey) is now named newName and
    // has the uid.
    void Add(const std::string &oldKey, const std::string &stored, const std::string &newName,
             uint32_t uid);
    // Upper-cased original names to their final names, for the users whose
    // final name differs byte-wise from their original one; nullptr with
    // 0x0200. Empty() when there is none.
    PYLIBSZHASH ToHash() const;
    bool Empty() const;
    // Each original name's final name with that user's uid, for the users
    // whose final name differs byte-wise from the original one.
    std::vector<PendingRename> Pending() const;

private:
    struct Entry {
        std::string key;       // upper-cased original name
        std::string original;  // stored spelling before the batch
        std::string now;       // the name it has now
        std::string nowKey;    // `now` upper-cased (empty when that failed)
        uint32_t uid;          // the uid of the user named `now`
    };
    std::vector<Entry> entries_;
    std::set<std::string> seen_;
};

// Creates the record's user; the uid -1 becomes a free uid and the new
// "#CURRENT_UID". 0; -1.
int UserSetNew(PZELKUSERDB pDb, PZELKUSER pUser);
// Modifies or renames the user stored under szOldName: item gets the
// stored spelling and whether the stored password was kept; the rename map
// learns the change once it succeeded. 0; -1.
int UserSetUpdate(PZELKUSERDB pDb, const char *szOldName, PZELKUSER pUser, RenameMap &map,
                  BatchItem &item);

// The plug-in run of one batch ("user"/"user_set") and what its scripts
// are told. The arrays belong to the caller and must outlive the run.
struct USER_SET_PLUGIN_DATA {
    ylib::plugin::ScopedRun run;
    int32_t result = 0;
    int32_t count = 0;
    int *results = nullptr;
    std::vector<const char *> expireStates;  // per item; nullptr: not told
    const char *const *oldNames = nullptr;
    PZELKUSER const *users = nullptr;
};
// Fills the context and starts the run. 0; -1 (0x0D00, or the plug-in
// layer's failure, logged, in force).
int USERIPluginInit(USER_SET_PLUGIN_DATA *pCtx, const char *const *rgszOld,
                    PZELKUSER const *rgpUser, int n, int *results);
// "NITEMS", then per item i (from 1) "USER_NAME_i", "UID_i",
// "ORIGIN_USER_NAME_i", "USER_OP_RESULT_i", "EXPIRE_STATE_i", "USER_EXPIRE_i",
// then "RESULT", into the run's arguments. 0; -1.
int USERIPluginArgSet(PLUGIN_COMMON_DATA *pPlugin, const USER_SET_PLUGIN_DATA &batch);
// The arguments set afresh, then the scripts run with the action; the
// caller's error state is kept. 0; -1.
int USERIPluginAction(int action, USER_SET_PLUGIN_DATA *pCtx);
// Ends the run (a failure is logged). 0; -1 for NULL.
int USERIPluginExit(USER_SET_PLUGIN_DATA *pCtx);
// 1 the batch may go on; 0 with 0xDC00 when it would expire every valid
// administrator.
int USERICheckValidAdmin(const char *const *rgszOld, PZELKUSER const *rgpUser, int n);

// ---- Follow-up steps; each logs its failures ----

// Unmounts the CIFS, ISO 9660 and UDF mounts at and below the home folder
// of the stored old spelling, only strictly below the homes folder. 0; -1.
int USERIHomeUnmount(const std::string &storedOld);
// Moves the preference folder of the old name to the new name. 0 (also
// when the new name is taken: the folder stays); -1.
int USERIPreferenceMove(const std::string &oldName, const std::string &newName);
// Moves renamed users' homes and makes created users' homes. 0; -1 when a
// renamed user's home could not be moved (the others are moved still); a
// home whose new name is taken stays, as 0. The created items whose home
// could not be made (the others are made still) go into *pUnmade, by
// their index in items.
int USERIHomeFolderSet(const char *szHomes, const std::vector<BatchItem> &items,
                       std::vector<size_t> *pUnmade = nullptr);
// Replaces renamed users in the FTP chroot list. 0; -1.
int USERIFTPChrootUserSet(const std::vector<BatchItem> &items);
// Keeps the network-backup secret and "smmsp" in step while the service is
// on. 0; -1 (logged) when they could not be kept: the batch fails the item,
// since its user could no longer log in to the backup server as before.
int USERINetBackupUserSync(const BatchItem &item);
int NetBackupAuthUserSet(const char *szOld, const char *szNew, const char *szPasswd,
                         bool passwordKept);
// Carries the VPN privilege of szOld over to szNew, or gives a new user
// none while privileges are off. 0; -1 (logged) when the file could not be
// changed.
int USERIVPNPrivilegeSet(const char *szNew, const char *szOld);
void USERIRadiusReload();

// ZELKUserModifySmbConf on an open share database: the batch opens it
// before it changes any user, because building it from the Samba
// configuration keeps only the users that exist at that moment.
int ModifySmbConfIn(PZELKSHAREDB pDb, const YLIBSZHASH *pMap);

}  // namespace zelk::user
