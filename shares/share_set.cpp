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

// Steps 6 to 11: the database and the Samba configuration under "smb".
int StoreUnderLock(const char *szOldName, PZELKSHARE pShare, const ZELKSHARE *pOld,
                   ZELKCOPYOPT *pProgress, FirstFailure &failure)
{
    if (YLIBCFileLock(YLIB_LOCK_SMB | YLIB_LOCK_EX | YLIB_LOCK_NB, 5) != 0) {
        YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
        return failure.Fail();
    }
    // In a batch the configuration and the map are written at its end.
    auto *const batch = zelk::share::set::ShareSetBatch::Current();
    {
        zelk::share::ShareDb db(ZELKShareDBOpen());
        if (!db) {
            YLIB_SET_ERR(YLIB_ERR_OPEN);
            failure.Fail();
        } else {
            const auto newKey = zelk::share::ShareKey(pShare->szName);
            if (!newKey) {
                YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
                failure.Fail();
            } else {
                const int exists = ZELKShareDBCheckExists(db.get(), newKey->c_str(), newKey->size());
                const bool sameName =
                    szOldName != nullptr && YLIBCUnicodeUTF8StrCaseCmp(szOldName, pShare->szName) == 0;
                if (!sameName && exists == 1) {
                    YLIB_SET_ERR(ZELK_ERR_SHARE_EXISTS);
                    failure.Fail();
                } else if (sameName && exists != 1) {
                    YLIB_SET_ERR(ZELK_ERR_SHARE_NOT_FOUND);
                    failure.Fail();
                } else if (szOldName != nullptr && !sameName) {
                    const auto oldKey = zelk::share::ShareKey(szOldName);
                    if (!oldKey) {
                        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
                        failure.Fail();
                    } else if (ZELKShareDBCheckExists(db.get(), oldKey->c_str(), oldKey->size()) != 1) {
                        YLIB_SET_ERR(ZELK_ERR_SHARE_NOT_FOUND);
                        failure.Fail();
                    }
                }
            }
            if (!failure.Failed()) {
                pShare->flags |= ShareKindFlagsGet(pShare->szName);
                zelk::share::set::ShareChange change;
                const int rc = szOldName == nullptr
                                   ? zelk::share::set::ShareSetNew(db.get(), pShare)
                                   : zelk::share::set::ShareSetUpdate(db.get(), szOldName, pShare,
                                                                      pProgress, change);
                // A change that stored its record writes the configuration
                // even when a later step failed, so the two never disagree.
                if (rc != 0) failure.Fail();
                bool written = batch != nullptr;
                if ((rc == 0 || szOldName != nullptr) && batch == nullptr) {
                    if (ZELKShareDBDump(db.get()) != 0) {
                        failure.Fail();
                        // The Samba configuration still has the old share: the
                        // next open rebuilds the database from it, so the two
                        // agree again.
                        const ylib::ErrorStateKeeper keep;
                        YLIBCBdbConfSyncTimeSet(db->pBdb, 0);
                    } else {
                        written = true;
                    }
                }
                // The other settings follow only a change the configuration
                // holds; until then a recorded change stays recorded, for the
                // next share change to finish.
                const bool follow = change.stored && written;
                // A key left in its plain form stays recorded, for the next
                // share change to save.
                bool keyLeft = false;
                if (follow && zelk::share::set::ShareSetFollowUp(change, pShare, keyLeft) != 0)
                    failure.Fail();
                if (!failure.Failed() && batch != nullptr) {
                    batch->Stored(szOldName != nullptr ? szOldName : pShare->szName, pShare->szName,
                                  szOldName == nullptr);
                } else if (!failure.Failed()) {
                    zelk::share::set::FollowInShareMap(szOldName, pShare);
                }
                // A decryption's copy that stayed in the copy area keeps its
                // record: the next share change puts it in place.
                if (change.recorded && (follow || !change.stored) && !change.kept && !keyLeft) {
                    const ylib::ErrorStateKeeper keep;
                    zelk::share::set::RemovePendingChange();
                }
            }
            if (!failure.Failed()) {
                if (ZELKShareDBClose(db.release()) != 0) failure.Fail();
            } else {
                const ylib::ErrorStateKeeper keep;
                db.reset();
            }
        }
    }
    (void)pOld;
    if (YLIBCFileUnlock(YLIB_LOCK_SMB) != 0) {
        YLIB_SET_ERR(YLIB_ERR_UNLOCK);
        failure.Fail();
    }
    return failure.Failed() ? -1 : 0;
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

}  // namespace

extern "C" int ZELKShareSet(const char *szOldName, PZELKSHARE pShare, ZELKCOPYOPT *pProgress)
{
    if (pShare == nullptr || pShare->szPath == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (BlYLIBIsShareName(pShare->szName) != 1) {
        YLOG_ERR("Bad BlYLIBIsShareName with %s", pShare->szName ? pShare->szName : "");
        YLIB_SET_ERR(ZELK_ERR_SHARE_BAD_NAME);
        return -1;
    }
    // A change or deletion killed part-way is finished before anything
    // else; when it was this very change, what is left is a change of the
    // share as it now is, which finds its data in place.
    // While a batch holds the shares nobody else can record one, so a batch
    // looks once.
    auto *const batch = zelk::share::set::ShareSetBatch::Current();
    if (batch == nullptr || batch->LookForPending()) {
        if (zelk::share::set::FinishPendingChange(szOldName, pShare)) szOldName = pShare->szName;
        zelk::share::del::FinishPendingDeletion();
    }
    ShareBlock old;
    if (szOldName != nullptr) {
        PZELKSHARE raw = nullptr;
        if (ZELKShareGet(szOldName, &raw) != 0) {
            ZELKShareFree(raw);
            return -1;
        }
        old.reset(raw);
    }
    // A share path reaches rm, rename and the copy: only a normalised path
    // below a volume may be one.
    if (!zelk::share::IsNormalVolumePath(pShare->szPath)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (!VolumeWritable(pShare->szPath)) return -1;
    if (old && !VolumeWritable(old->szPath)) return -1;
    // A batch's hold on the shares stays only over changes of settings:
    // a new share, a new name or a new folder runs programs that may ask
    // for the shares themselves.
    if (batch != nullptr &&
        !(old && old->szName != nullptr && old->szPath != nullptr &&
          std::strcmp(old->szName, pShare->szName) == 0 &&
          std::strcmp(old->szPath, pShare->szPath) == 0))
        batch->LetGo();

    const uint32_t newFlags = pShare->flags;
    const bool indexOn = (newFlags & ZELKSHARE_FLAG_FILEINDEX) != 0;
    const bool oldIndexOn = old && (old->flags & ZELKSHARE_FLAG_FILEINDEX) != 0;
    if (indexOn && !oldIndexOn) {
        const int enough = ZELKFIndexIsSpaceEnough(pShare->szPath);
        if (enough < 0) return -1;
        if (enough == 0) {
            YLIB_SET_ERR(YLIB_ERR_WRITE);
            return -1;
        }
    }
    bool indexRemoved = false, indexPaused = false;
    if (old) {
        const ylib::ErrorStateKeeper keep;
        if (oldIndexOn && !indexOn) indexRemoved = ZELKShareFIndexSet(2, old->szName) == 0;
        else if (oldIndexOn && indexOn && !Locked(old->flags))
            indexPaused = ZELKFIndexNotify(old->szName, 1) == 0;
    }
    FirstFailure failure;
    ShareSetPlugins plugins(old.get());
    if (!plugins.Init()) {
        failure.Fail();
    } else {
        // Scripts may ask for the shares.
        if (batch != nullptr && plugins.HasScripts()) batch->LetGo();
        plugins.Pre(pShare);
        // The old record as stored before the change, for the share-sync
        // tools and the follow-ups (the change works on its own copy).
        StoreUnderLock(szOldName != nullptr ? old->szName : nullptr, pShare, old.get(), pProgress,
                       failure);
    }
    if (!failure.Failed()) {
        const ylib::ErrorStateKeeper keep;
        if (old && ZELKBackupS2SWatchedShareUpdate(old.get(), pShare) != 0)
            YLOG_ERR("Failed to update S2S watched share. remove share:[%s], add share:[%s]",
                     old->szName, pShare->szName);
        const bool locked = Locked(pShare->flags);
        const bool aclOn = (pShare->flags & ZELKSHARE_FLAG_ACL) != 0;
        if (!old) {
            if (indexOn && !locked) ZELKShareFIndexSet(1, pShare->szName);
            if (aclOn) AclDefaults(pShare->szPath);
        } else {
            if (indexOn && !oldIndexOn && !locked) ZELKShareFIndexSet(1, pShare->szName);
            else if (indexOn && oldIndexOn && !locked) ZELKFIndexNotify(pShare->szName, 0);
            if (aclOn && (old->flags & ZELKSHARE_FLAG_ACL) == 0) AclDefaults(pShare->szPath);
            if ((pShare->flags & ZELKSHARE_FLAG_MEDIAINDEX) != 0) {
                char oldVol[64] = {}, newVol[64] = {};
                if (ZELKShareVolPathGet(old->szPath, oldVol, sizeof oldVol) != 0 ||
                    ZELKShareVolPathGet(pShare->szPath, newVol, sizeof newVol) != 0)
                    YLOG_ERR("Illegal path old:[%s], new:[%s]", old->szPath, pShare->szPath);
                else if (std::strcmp(oldVol, newVol) != 0)
                    EAMediaIndexNotify(pShare->szPath, nullptr, 3);
            }
        }
    }
    plugins.Post(pShare, failure.Failed() ? -1 : 0);
    if (failure.Failed()) {
        const ylib::ErrorStateKeeper keep;
        if (indexRemoved) ZELKShareFIndexSet(1, old->szName);
        else if (indexPaused) ZELKFIndexNotify(old->szName, 0);
    }
    failure.Restore();
    return failure.Failed() ? -1 : 0;
}
