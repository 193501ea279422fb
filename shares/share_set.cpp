#include <cstring>
#include <string>

#include "core/internal/error_keep.h"
#include "core/internal/first_failure.h"
#include "core/internal/log.h"
#include "core/internal/plugin_run.h"
#include "shares/internal/share_delete_plugin.h"
#include "shares/internal/share_set_steps.h"
#include "shares/internal/share_set_batch.h"
#include "shares/share_db.h"
#include "shares/volume_path.h"
#include "ylib_bdb.h"
#include "ylib_lock.h"
#include "ylib_plugin.h"
#include "ylib_proc.h"
#include "ylib_unicode.h"
#include "zelk_backup.h"
#include "zelk_ea.h"
#include "zelk_index.h"
#include "zelk_share.h"

namespace {

using zelk::share::ShareBlock;

constexpr const char *kAclTool = "/usr/zelk/bin/zelkacltool";

bool Locked(uint32_t flags) { return (flags & ZELKSHARE_FLAG_ENC_MASK) == ZELKSHARE_FLAG_ENC_LOCKED; }

// The plug-ins of "share_set": the arguments are set anew before each
// action, and a failure of theirs never changes the change's outcome.
class ShareSetPlugins {
public:
    explicit ShareSetPlugins(const ZELKSHARE *pOld) : old_(pOld) {}

    bool Init()
    {
        if (!run_.Init("share", "share_set")) {
            YLOG_ERR("Fail to do plugin init[0x%04X %s:%d]", YLIBCErrorGetCode(),
                     YLIBCErrorGetFile(), YLIBCErrorGetLine());
            return false;
        }
        return true;
    }
    // Whether a script of the event will run.
    bool HasScripts()
    {
        const PYLIBSZLIST list = run_.Data()->plugins;
        return list != nullptr && list->nItem > 0;
    }
    void Pre(const ZELKSHARE *pNew)
    {
        if (!Run(ZELK_PLUGIN_ACTION_PRE, pNew, 0)) YLOG_ERR("Fail to execute share plugin (PRE)");
    }
    void Post(const ZELKSHARE *pNew, int result)
    {
        if (!Run(ZELK_PLUGIN_ACTION_POST, pNew, result))
            YLOG_ERR("Fail to execute share plugin (POST)");
        if (!run_.Exit())
            YLOG_ERR("Fail to do plugin exit[0x%04X %s:%d]", YLIBCErrorGetCode(),
                     YLIBCErrorGetFile(), YLIBCErrorGetLine());
    }

private:
    bool Run(int type, const ZELKSHARE *pNew, int result)
    {
        return run_.Action(type, [&](PLUGIN_COMMON_DATA *ctx) {
            char status[32];
            if (old_ != nullptr) {
                if (ShareStatusStrGet(old_->flags, status, sizeof status) != 0 ||
                    ZELKPluginSetArg(ctx, "ORIGIN_SHARE_STATUS", status) != 0 ||
                    ZELKPluginSetArg(ctx, "ORIGIN_SHARE_NAME", old_->szName) != 0 ||
                    ZELKPluginSetArg(ctx, "ORIGIN_SHARE_PATH", old_->szPath) != 0)
                    return -1;
            }
            if (pNew->szName == nullptr || pNew->szPath == nullptr) {
                YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
                return -1;
            }
            if (ShareStatusStrGet(pNew->flags, status, sizeof status) != 0 ||
                ZELKPluginSetArg(ctx, "SHARE_STATUS", status) != 0 ||
                ZELKPluginSetArg(ctx, "SHARE_NAME", pNew->szName) != 0 ||
                ZELKPluginSetArg(ctx, "SHARE_PATH", pNew->szPath) != 0 ||
                ZELKPluginSetArgInt(ctx, "RESULT", result) != 0)
                return -1;
            return 0;
        });
    }

    const ZELKSHARE *old_;
    ylib::plugin::ScopedRun run_;
};

using ylib::FirstFailure;

// One share change as its steps see it: the request, the share as stored
// before it, and the first failure of a step.
struct Change {
    PZELKSHARE share;
    ZELKCOPYOPT *progress;
    zelk::share::set::ShareSetBatch *const batch = zelk::share::set::ShareSetBatch::Current();
    ShareBlock old;  // empty for a new share
    FirstFailure failure;

    // The old record's name as stored before the change (the change works
    // on its own copy); nullptr for a new share.
    const char *OldName() const { return old ? old->szName : nullptr; }
};

// The file index across the change: the old share's index is removed (the
// index is turned off) or paused (kept on) before the change; after it the
// new share's index is added or resumed, and a failed change puts the old
// one back as it was.
class IndexTransition {
public:
    IndexTransition(const ZELKSHARE *old, const ZELKSHARE &share)
        : was_(old != nullptr && (old->flags & ZELKSHARE_FLAG_FILEINDEX) != 0),
          on_((share.flags & ZELKSHARE_FLAG_FILEINDEX) != 0)
    {
    }
    // An index turned on needs its room on the share's volume.
    bool HasRoom(const ZELKSHARE &share) const
    {
        if (!on_ || was_) return true;
        const int enough = ZELKFIndexIsSpaceEnough(share.szPath);
        if (enough == 0) YLIB_SET_ERR(YLIB_ERR_WRITE);
        return enough > 0;
    }
    void Leave(const ZELKSHARE *old)
    {
        if (old == nullptr) return;
        const ylib::ErrorStateKeeper keep;
        if (was_ && !on_) removed_ = ZELKShareFIndexSet(2, old->szName) == 0;
        else if (was_ && on_ && !Locked(old->flags)) paused_ = ZELKFIndexNotify(old->szName, 1) == 0;
    }
    // The share as stored; a locked share has no index running.
    void Enter(const ZELKSHARE &share) const
    {
        if (!on_ || Locked(share.flags)) return;
        if (!was_) ZELKShareFIndexSet(1, share.szName);
        else ZELKFIndexNotify(share.szName, 0);
    }
    void Undo(const ZELKSHARE *old) const
    {
        const ylib::ErrorStateKeeper keep;
        if (removed_) ZELKShareFIndexSet(1, old->szName);
        else if (paused_) ZELKFIndexNotify(old->szName, 0);
    }

private:
    const bool was_, on_;
    bool removed_ = false, paused_ = false;
};

// Whether the database agrees with the request: a name new to it is free,
// the name changed is stored. false with the error state set.
bool NamesAgree(PZELKSHAREDB db, const char *szOldName, const char *szName)
{
    const auto newKey = zelk::share::ShareKey(szName);
    if (!newKey) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return false;
    }
    const int exists = ZELKShareDBCheckExists(db, newKey->c_str(), newKey->size());
    const bool sameName = szOldName != nullptr && YLIBCUnicodeUTF8StrCaseCmp(szOldName, szName) == 0;
    if (!sameName && exists == 1) {
        YLIB_SET_ERR(ZELK_ERR_SHARE_EXISTS);
        return false;
    }
    if (sameName && exists != 1) {
        YLIB_SET_ERR(ZELK_ERR_SHARE_NOT_FOUND);
        return false;
    }
    if (szOldName == nullptr || sameName) return true;
    const auto oldKey = zelk::share::ShareKey(szOldName);
    if (!oldKey) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return false;
    }
    if (ZELKShareDBCheckExists(db, oldKey->c_str(), oldKey->size()) != 1) {
        YLIB_SET_ERR(ZELK_ERR_SHARE_NOT_FOUND);
        return false;
    }
    return true;
}

// The Samba configuration written from the database after the store (rc
// its result). true when the configuration holds the change, or the batch
// writes it at its end.
bool WriteConfiguration(Change &c, PZELKSHAREDB db, int rc)
{
    if (c.batch != nullptr) return true;
    // A change that stored its record writes the configuration even when a
    // later step failed, so the two never disagree.
    if (rc != 0 && c.OldName() == nullptr) return false;
    if (ZELKShareDBDump(db) == 0) return true;
    c.failure.Fail();
    // The Samba configuration still has the old share: the next open
    // rebuilds the database from it, so the two agree again.
    const ylib::ErrorStateKeeper keep;
    YLIBCBdbConfSyncTimeSet(db->pBdb, 0);
    return false;
}

// The record stored, the configuration written, then what follows a change
// the configuration holds.
void StoreRecord(Change &c, PZELKSHAREDB db)
{
    const char *const oldName = c.OldName();
    c.share->flags |= ShareKindFlagsGet(c.share->szName);
    zelk::share::set::ShareChange change;
    const int rc = oldName == nullptr
                       ? zelk::share::set::ShareSetNew(db, c.share)
                       : zelk::share::set::ShareSetUpdate(db, oldName, c.share, c.progress, change);
    if (rc != 0) c.failure.Fail();
    const bool written = WriteConfiguration(c, db, rc);
    // The other settings follow only a change the configuration holds;
    // until then a recorded change stays recorded, for the next share
    // change to finish.
    const bool follow = change.stored && written;
    // A key left in its plain form stays recorded, for the next share
    // change to save.
    bool keyLeft = false;
    if (follow && zelk::share::set::ShareSetFollowUp(change, c.share, keyLeft) != 0) c.failure.Fail();
    if (!c.failure.Failed() && c.batch != nullptr) {
        c.batch->Stored(oldName != nullptr ? oldName : c.share->szName, c.share->szName,
                        oldName == nullptr);
    } else if (!c.failure.Failed() && !zelk::share::set::FollowInShareMap(oldName, c.share)) {
        // The map still names the old share: the record stays for the next
        // share change to follow it again.
        c.failure.Fail();
        keyLeft = true;
    }
    // A decryption's copy that stayed in the copy area keeps its record:
    // the next share change puts it in place.
    if (change.recorded && (follow || !change.stored) && !change.kept && !keyLeft) {
        const ylib::ErrorStateKeeper keep;
        zelk::share::set::RemovePendingChange();
    }
}

// The database and the Samba configuration, under "smb". In a batch the
// configuration and the map are written at its end.
void StoreUnderLock(Change &c)
{
    if (YLIBCFileLock(YLIB_LOCK_SMB | YLIB_LOCK_EX | YLIB_LOCK_NB, 5) != 0) {
        YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
        c.failure.Fail();
        return;
    }
    {
        zelk::share::ShareDb db(ZELKShareDBOpen());
        if (!db) {
            YLIB_SET_ERR(YLIB_ERR_OPEN);
            c.failure.Fail();
        } else {
            if (!NamesAgree(db.get(), c.OldName(), c.share->szName)) c.failure.Fail();
            else StoreRecord(c, db.get());
            if (!c.failure.Failed()) {
                if (ZELKShareDBClose(db.release()) != 0) c.failure.Fail();
            } else {
                const ylib::ErrorStateKeeper keep;
                db.reset();
            }
        }
    }
    if (YLIBCFileUnlock(YLIB_LOCK_SMB) != 0) {
        YLIB_SET_ERR(YLIB_ERR_UNLOCK);
        c.failure.Fail();
    }
}

// An internal volume ("/volume" and its number), where every share folder
// lies on the volume's one mount; an external disk's share may be a mount
// of its own.
bool InternalVolume(const char *szPath, char *szVolume, int cbVolume)
{
    const ylib::ErrorStateKeeper keep;
    if (ZELKShareVolPathGet(szPath, szVolume, cbVolume) != 0) return false;
    const char *digits = szVolume + std::strlen("/volume");
    return *digits != '\0' && std::strspn(digits, "0123456789") == std::strlen(digits);
}

// ShareVolumeWritableCheck, asked once per internal volume in a batch.
bool VolumeWritable(const char *szPath)
{
    auto *batch = zelk::share::set::ShareSetBatch::Current();
    char volume[64] = {};
    const bool known = batch != nullptr && InternalVolume(szPath, volume, sizeof volume);
    if (known && batch->KnownWritable(volume)) return true;
    if (ShareVolumeWritableCheck(szPath) != 1) return false;
    if (known) batch->Writable(volume);
    return true;
}

void AclDefaults(const char *szPath)
{
    YLIBCProcExec(kAclTool, "-set-share-default-perm", szPath, nullptr);
}

// A share record names a share and its folder.
bool Valid(const ZELKSHARE *pShare)
{
    if (pShare == nullptr || pShare->szPath == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return false;
    }
    if (BlYLIBIsShareName(pShare->szName) != 1) {
        YLOG_ERR("Bad BlYLIBIsShareName with %s", pShare->szName ? pShare->szName : "");
        YLIB_SET_ERR(ZELK_ERR_SHARE_BAD_NAME);
        return false;
    }
    return true;
}

// A change or deletion killed part-way is finished before anything else;
// when it was this very change, what is left is a change of the share as it
// now is, which finds its data in place (the name to change returned).
// While a batch holds the shares nobody else can record one, so a batch
// looks once.
const char *FinishKilledChanges(const Change &c, const char *szOldName)
{
    if (c.batch != nullptr && !c.batch->LookForPending()) return szOldName;
    if (zelk::share::set::FinishPendingChange(szOldName, c.share)) szOldName = c.share->szName;
    zelk::share::del::FinishPendingDeletion();
    return szOldName;
}

// The share as stored now, for a change of one.
bool ReadOld(Change &c, const char *szOldName)
{
    if (szOldName == nullptr) return true;
    PZELKSHARE raw = nullptr;
    if (ZELKShareGet(szOldName, &raw) != 0) {
        ZELKShareFree(raw);
        return false;
    }
    c.old.reset(raw);
    return true;
}

// A share path reaches rm, rename and the copy: only a normalised path
// below a volume may be one, on a volume that can be written.
bool PathsAllowed(const Change &c)
{
    if (!zelk::share::IsNormalVolumePath(c.share->szPath)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return false;
    }
    return VolumeWritable(c.share->szPath) && (!c.old || VolumeWritable(c.old->szPath));
}

// A batch's hold on the shares stays only over changes of settings: a new
// share, a new name or a new folder runs programs that may ask for the
// shares themselves.
void KeepBatchHoldForSettingsOnly(const Change &c)
{
    if (c.batch == nullptr) return;
    const bool settingsOnly = c.old && c.old->szName != nullptr && c.old->szPath != nullptr &&
                              std::strcmp(c.old->szName, c.share->szName) == 0 &&
                              std::strcmp(c.old->szPath, c.share->szPath) == 0;
    if (!settingsOnly) c.batch->LetGo();
}

// Between the plug-ins' two runs: the PRE scripts, then the store.
void RunAndStore(Change &c, ShareSetPlugins &plugins)
{
    if (!plugins.Init()) {
        c.failure.Fail();
        return;
    }
    // Scripts may ask for the shares.
    if (c.batch != nullptr && plugins.HasScripts()) c.batch->LetGo();
    plugins.Pre(c.share);
    StoreUnderLock(c);
}

// What follows a stored change; only logged.
void FollowStored(const Change &c, const IndexTransition &index)
{
    const ylib::ErrorStateKeeper keep;
    const ZELKSHARE &share = *c.share;
    if (c.old && ZELKBackupS2SWatchedShareUpdate(c.old.get(), &share) != 0)
        YLOG_ERR("Failed to update S2S watched share. remove share:[%s], add share:[%s]",
                 c.old->szName, share.szName);
    index.Enter(share);
    const bool aclOn = (share.flags & ZELKSHARE_FLAG_ACL) != 0;
    if (aclOn && (!c.old || (c.old->flags & ZELKSHARE_FLAG_ACL) == 0)) AclDefaults(share.szPath);
    if (c.old && (share.flags & ZELKSHARE_FLAG_MEDIAINDEX) != 0) {
        const auto volumes = zelk::share::set::VolumesOf(c.old->szPath, share.szPath);
        if (volumes == zelk::share::set::Volumes::unknown)
            YLOG_ERR("Illegal path old:[%s], new:[%s]", c.old->szPath, share.szPath);
        else if (volumes == zelk::share::set::Volumes::other)
            EAMediaIndexNotify(share.szPath, nullptr, 3);
    }
}

}  // namespace

extern "C" int ZELKShareSet(const char *szOldName, PZELKSHARE pShare, ZELKCOPYOPT *pProgress)
{
    if (!Valid(pShare)) return -1;
    Change c{pShare, pProgress};
    if (!ReadOld(c, FinishKilledChanges(c, szOldName)) || !PathsAllowed(c)) return -1;
    KeepBatchHoldForSettingsOnly(c);
    IndexTransition index(c.old.get(), *pShare);
    if (!index.HasRoom(*pShare)) return -1;
    index.Leave(c.old.get());
    ShareSetPlugins plugins(c.old.get());
    RunAndStore(c, plugins);
    if (!c.failure.Failed()) FollowStored(c, index);
    plugins.Post(pShare, c.failure.Result());
    if (c.failure.Failed()) index.Undo(c.old.get());
    c.failure.Restore();
    return c.failure.Result();
}
