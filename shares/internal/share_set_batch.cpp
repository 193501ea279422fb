#include "shares/internal/share_set_batch.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "core/internal/bdb_io.h"
#include "core/internal/error_keep.h"
#include "core/internal/first_failure.h"
#include "core/internal/log.h"
#include "core/internal/source_stamp.h"
#include "shares/internal/afp_time_machine.h"
#include "shares/share_db.h"
#include "ylib_bdb.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "ylib_lock.h"
#include "ylib_unicode.h"
#include "zelk_afputil.h"
#include "zelk_share.h"

namespace zelk::share::set {

namespace {

ShareSetBatch *gCurrent = nullptr;

bool FollowMap(const char *szOldName, const ZELKSHARE *pShare)
{
    if (ZELKShareMapSet(szOldName != nullptr ? szOldName : pShare->szName, pShare, nullptr) == 0)
        return true;
    if (szOldName == nullptr)
        YLOG_ERR("Failed to set share right map: [%s], errno=0x%04X", pShare->szName,
                 YLIBCErrorGetCode());
    else
        YLOG_ERR("Failed to set share right map: old name: %s, new name: %s, errno=0x%04X",
                 szOldName, pShare->szName, YLIBCErrorGetCode());
    return false;
}

void TimeMachineFailed(const char *szOldName, const char *szNewName)
{
    YLOG_ERR("Failed to rename time machine share: old: %s, new name: %s, errno=0x%04X", szOldName,
             szNewName, YLIBCErrorGetCode());
}

// The settings file as a look before a read finds it, when the look can be
// relied on to tell a later write apart.
std::optional<ylib::FileStamp> InfoStamp()
{
    const ylib::ErrorStateKeeper keep;
    ylib::bdb::SourceLook look;
    if (!ylib::bdb::LookAtSource(YLIB_INFO_CONF, look) || !look.sure)
        return std::nullopt;
    return ylib::FileStamp::Of(look.st);
}

}  // namespace

bool FollowInShareMap(const char *szOldName, const ZELKSHARE *pShare)
{
    ylib::FirstFailure failure;
    if (!FollowMap(szOldName, pShare))
        failure.Fail();
    // As ZELKAFPTimeMachineSet, but only keys that could not be written
    // fail the change: a name the settings cannot hold never will be, and
    // the daemon's restart is no file of the change.
    const int followed =
        szOldName != nullptr ? ylib::afp::RenameTimeMachineShare(szOldName, pShare->szName) : 0;
    if (followed < 0) {
        TimeMachineFailed(szOldName, pShare->szName);
        if (YLIBCErrorGetCode() != YLIB_ERR_BAD_PARAM)
            failure.Fail();
    } else if (followed == 1) {
        const ylib::ErrorStateKeeper keep;
        (void)ylib::afp::AnnounceTimeMachineShare();
    }
    if (!failure.Failed())
        return true;
    failure.Restore();
    if (YLIBCErrorGetCode() == 0)
        YLIB_SET_ERR(YLIB_ERR_WRITE);
    return false;
}

std::string ReadInfoKey(const char *szKey, std::size_t cb, int &rc)
{
    auto *const batch = ShareSetBatch::Current();
    // Looked at before the read: a write after the look shows in the next.
    const auto stamp = batch != nullptr ? InfoStamp() : std::nullopt;
    if (batch != nullptr) {
        if (const auto *known = batch->KnownInfoKey(szKey, cb, stamp)) {
            rc = known->rc;
            return known->value;
        }
    }
    std::string value(cb, '\0');
    rc = YLIBCFileGetKeyValue(YLIB_INFO_CONF, szKey, value.data(), static_cast<int>(cb), 0);
    value.resize(rc > 0 ? std::strlen(value.c_str()) : 0);
    if (batch != nullptr && rc >= 0)
        batch->RememberInfoKey(szKey, cb, value, rc, stamp);
    return value;
}

ShareSetBatch::ShareSetBatch()
{
    if (gCurrent != nullptr) return;
    gCurrent = this;
    // Without the hold the batch works as it did before it: each open of
    // the table is the caller's own.
    const ylib::ErrorStateKeeper keep;
    if (YLIBCFileLock(YLIB_LOCK_SMB | YLIB_LOCK_EX | YLIB_LOCK_NB, 5) != 0) {
        YLOG_ERR("Cannot lock smb.conf.");
        return;
    }
    PZELKSHAREDB db = nullptr;
    if (ShareDBOpenFile(&db, ZELK_SHARE_DB_PATH) < 0) {
        YLIBCFileUnlock(YLIB_LOCK_SMB);
        return;
    }
    (void)ZELKShareDBCheckAndRebuild(&db);
    if (YLIBCBdbConfSyncTimeSet(db->pBdb, 0) != 0 || ylib::bdb::write_out(db->pBdb) != 0) {
        YLOG_ERR("Cannot mark the share database stale. zelkerr=0x%04X", YLIBCErrorGetCode());
        ZELKShareDBClose(db);
        YLIBCFileUnlock(YLIB_LOCK_SMB);
        return;
    }
    held_ = db;
}

ShareSetBatch::~ShareSetBatch()
{
    if (!finished_) {
        const ylib::ErrorStateKeeper keep;
        Finish();
    }
    if (gCurrent == this) gCurrent = nullptr;
}

PZELKSHAREDB ShareSetBatch::BorrowDb()
{
    if (held_ == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return nullptr;
    }
    auto *borrowed = new (std::nothrow) ZELKSHAREDB{held_->pBdb};
    if (borrowed == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    borrowed_.push_back(borrowed);
    return borrowed;
}

bool ShareSetBatch::ReturnDb(PZELKSHAREDB pDb)
{
    const auto at = std::find(borrowed_.begin(), borrowed_.end(), pDb);
    if (at == borrowed_.end()) return false;
    borrowed_.erase(at);
    delete pDb;
    return true;
}

int ShareSetBatch::LetGo()
{
    // A handle still borrowed would be left on a closed table.
    if (held_ == nullptr || !borrowed_.empty()) return 0;
    return WriteHeld();
}

ShareSetBatch *ShareSetBatch::Current() { return gCurrent; }

void ShareSetBatch::Stored(const char *szOldName, const char *szNewName, bool blNew)
{
    if (!blNew) {
        // As ZELKAFPTimeMachineSet decides, from the kept read; settings
        // that cannot be read and a name they cannot hold go to it, which
        // refuses them and logs.
        const ylib::ErrorStateKeeper keep;
        int rc = 0;
        const std::string target =
            ReadInfoKey("time_machine_share", ZELK_AFP_TM_SHARE_MAX + 1, rc);
        if (rc < 0 || (rc > 0 && YLIBCUnicodeUTF8StrCaseCmp(szOldName, target.c_str()) == 0) ||
            std::strlen(szNewName) > ZELK_AFP_TM_SHARE_MAX) {
            ForgetInfoKey("time_machine_share");
            const int followed = ylib::afp::RenameTimeMachineShare(szOldName, szNewName);
            if (followed < 0)
                TimeMachineFailed(szOldName, szNewName);
            else if (followed == 1)
                announce_ = true;
        }
    }
    // A share changed again in the batch: the finish follows one change
    // from its first name to its last, as the changes one by one would have
    // moved the map, and never looks up a name that no longer exists. The
    // database's key tells the same share, whatever the case.
    const ylib::ErrorStateKeeper keep;
    const auto oldKey = zelk::share::ShareKey(szOldName);
    const auto newKey = zelk::share::ShareKey(szNewName);
    std::size_t at = changes_.size();
    if (oldKey) {
        if (const auto found = changeAt_.find(*oldKey); found != changeAt_.end()) {
            at = found->second;
            changeAt_.erase(found);
            changes_[at].newName = szNewName;
        }
    }
    if (at == changes_.size())
        changes_.push_back({szOldName, szNewName, blNew});
    if (newKey)
        changeAt_[*newKey] = at;
}

bool ShareSetBatch::KnownWritable(const std::string &volume) const
{
    return std::find(writable_.begin(), writable_.end(), volume) != writable_.end();
}

void ShareSetBatch::Writable(const std::string &volume)
{
    if (!KnownWritable(volume)) writable_.push_back(volume);
}

const ShareSetBatch::InfoKey *ShareSetBatch::KnownInfoKey(
    const char *szKey, std::size_t cb, const std::optional<ylib::FileStamp> &stamp) const
{
    if (!stamp)
        return nullptr;
    for (const InfoKey &k : infoKeys_)
        if (k.name == szKey && k.cb == cb && k.stamp == *stamp) return &k;
    return nullptr;
}

void ShareSetBatch::RememberInfoKey(const char *szKey, std::size_t cb, const std::string &value,
                                    int rc, const std::optional<ylib::FileStamp> &stamp)
{
    ForgetInfoKey(szKey);
    if (stamp)
        infoKeys_.push_back({szKey, cb, value, rc, *stamp});
}

void ShareSetBatch::ForgetInfoKey(const char *szKey)
{
    std::erase_if(infoKeys_, [&](const InfoKey &k) { return k.name == szKey; });
}

int ShareSetBatch::WriteChanges(PZELKSHAREDB db)
{
    if (ZELKShareDBDump(db) != 0) {
        // As a failed store: the configuration still has the shares as
        // they were, and the next open rebuilds the database from it.
        const ylib::ErrorStateKeeper keep;
        YLIBCBdbConfSyncTimeSet(db->pBdb, 0);
        return -1;
    }
    // The map's own reads open the table again: they find it written.
    if (ylib::bdb::write_out(db->pBdb) != 0) return -1;
    // The share map copies each share's section of the configuration just
    // written; nothing it meets changes the result or the error state.
    const ylib::ErrorStateKeeper keep;
    for (const Change &c : changes_) {
        PZELKSHARE raw = nullptr;
        if (ZELKShareDBGet(db, c.newName.c_str(), &raw) != 0) {
            ZELKShareFree(raw);
            YLOG_ERR("Failed to set share right map: [%s], errno=0x%04X", c.newName.c_str(),
                     YLIBCErrorGetCode());
            continue;
        }
        const ShareBlock share(raw);
        // The Time Machine settings followed when the change was stored.
        FollowMap(c.isNew ? nullptr : c.oldName.c_str(), share.get());
    }
    return 0;
}

int ShareSetBatch::WriteHeld()
{
    // Written even without a change stored: the table is marked stale, and
    // a change that failed after storing its record is in it too.
    PZELKSHAREDB db = std::exchange(held_, nullptr);
    int rc = WriteChanges(db);
    // The settings were changed whatever the write's outcome.
    Announce();
    if (rc == 0) {
        if (ZELKShareDBClose(db) != 0) rc = -1;
    } else {
        const ylib::ErrorStateKeeper keep;
        ZELKShareDBClose(db);
    }
    if (YLIBCFileUnlock(YLIB_LOCK_SMB) != 0) {
        YLIB_SET_ERR(YLIB_ERR_UNLOCK);
        rc = -1;
    }
    changes_.clear();
    changeAt_.clear();
    return rc;
}

void ShareSetBatch::Announce()
{
    if (!std::exchange(announce_, false)) return;
    // Logged by the restart; the batch's result is the configuration's.
    const ylib::ErrorStateKeeper keep;
    (void)ylib::afp::AnnounceTimeMachineShare();
}

int ShareSetBatch::Finish()
{
    finished_ = true;
    if (gCurrent == this) gCurrent = nullptr;
    if (held_ == nullptr) {
        // The hold was let go (or never taken): taken again for the write.
        if (changes_.empty()) return 0;
        if (YLIBCFileLock(YLIB_LOCK_SMB | YLIB_LOCK_EX | YLIB_LOCK_NB, 5) != 0) {
            YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
            return -1;
        }
        held_ = ZELKShareDBOpen();
        if (held_ == nullptr) {
            YLIB_SET_ERR(YLIB_ERR_OPEN);
            if (YLIBCFileUnlock(YLIB_LOCK_SMB) != 0) YLIB_SET_ERR(YLIB_ERR_UNLOCK);
            changes_.clear();
            changeAt_.clear();
            Announce();
            return -1;
        }
    }
    return WriteHeld();
}

}  // namespace zelk::share::set
