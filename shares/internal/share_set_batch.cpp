#include "shares/internal/share_set_batch.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "core/internal/bdb_io.h"
#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "core/internal/unicode.h"
#include "shares/share_db.h"
#include "ylib_bdb.h"
#include "ylib_lock.h"
#include "ylib_unicode.h"
#include "zelk_afputil.h"
#include "zelk_share.h"

namespace zelk::share::set {

namespace {

ShareSetBatch *gCurrent = nullptr;

}  // namespace

namespace {

// Whether the rename of szOldName to szNewName leaves the Time Machine
// settings as they are, as far as the target tells: another share than the
// one they name. A name the settings could not hold still goes to
// ZELKAFPTimeMachineSet, which refuses it.
bool LeavesTimeMachineAlone(const char *szOldName, const char *szNewName,
                            TimeMachineTarget *target)
{
    if (target == nullptr || std::strlen(szNewName) > ZELK_AFP_TM_SHARE_MAX)
        return false;
    return !target->MayName(szOldName);
}

}  // namespace

void FollowInShareMap(const char *szOldName, const ZELKSHARE *pShare, TimeMachineTarget *target)
{
    const ylib::ErrorStateKeeper keep;
    if (szOldName == nullptr) {
        if (ZELKShareMapSet(pShare->szName, pShare, nullptr) != 0)
            YLOG_ERR("Failed to set share right map: [%s], errno=0x%04X", pShare->szName,
                     YLIBCErrorGetCode());
        return;
    }
    if (ZELKShareMapSet(szOldName, pShare, nullptr) != 0)
        YLOG_ERR("Failed to set share right map: old name: %s, new name: %s, errno=0x%04X",
                 szOldName, pShare->szName, YLIBCErrorGetCode());
    if (LeavesTimeMachineAlone(szOldName, pShare->szName, target))
        return;
    if (ZELKAFPTimeMachineSet(szOldName, pShare->szName) != 0) {
        YLOG_ERR("Failed to rename time machine share: old: %s, new name: %s, errno=0x%04X",
                 szOldName, pShare->szName, YLIBCErrorGetCode());
        if (target != nullptr)
            target->Forget();
    } else if (target != nullptr && target->set == 1) {
        target->share = pShare->szName;
    }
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
    // A share renamed again in the batch: the finish follows one change
    // from its first name to its last, as the renames one by one would
    // have moved what follows it (the Time Machine settings, the map), and
    // never looks up a name that no longer exists.
    std::u16string key;
    const auto named = NameKey(szOldName, key) ? byNewName_.find(key) : byNewName_.end();
    if (named != byNewName_.end()) {
        const std::size_t at = *named->second.begin();
        named->second.erase(named->second.begin());
        if (named->second.empty()) byNewName_.erase(named);
        changes_[at].newName = szNewName;
        if (NameKey(changes_[at].newName, key)) byNewName_[key].insert(at);
        return;
    }
    changes_.push_back({szOldName, szNewName, blNew});
    if (NameKey(changes_.back().newName, key)) byNewName_[key].insert(changes_.size() - 1);
}

bool ShareSetBatch::NameKey(const std::string &name, std::u16string &key)
{
    // A name the comparison cannot convert equals no other.
    const ylib::ErrorStateKeeper keep;
    namespace uc = ylib::unicode;
    uc::Utf16 text, upper;
    if (!uc::ToUtf16(name.c_str(), &text) || !uc::UpperUtf16(text, &upper)) return false;
    key.assign(upper.text.get());
    return true;
}

bool ShareSetBatch::KnownWritable(const std::string &volume) const
{
    return std::find(writable_.begin(), writable_.end(), volume) != writable_.end();
}

void ShareSetBatch::Writable(const std::string &volume)
{
    if (!KnownWritable(volume)) writable_.push_back(volume);
}

const ShareSetBatch::InfoKey *ShareSetBatch::KnownInfoKey(const char *szKey,
                                                           std::size_t cb) const
{
    for (const InfoKey &k : infoKeys_)
        if (k.name == szKey && k.cb == cb) return &k;
    return nullptr;
}

void ShareSetBatch::RememberInfoKey(const char *szKey, std::size_t cb, const std::string &value,
                                    int rc)
{
    ForgetInfoKey(szKey);
    infoKeys_.push_back({szKey, cb, value, rc});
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
    TimeMachineTarget timeMachine;
    for (const Change &c : changes_) {
        PZELKSHARE raw = nullptr;
        if (ZELKShareDBGet(db, c.newName.c_str(), &raw) != 0) {
            ZELKShareFree(raw);
            YLOG_ERR("Failed to set share right map: [%s], errno=0x%04X", c.newName.c_str(),
                     YLIBCErrorGetCode());
            continue;
        }
        const ShareBlock share(raw);
        FollowInShareMap(c.isNew ? nullptr : c.oldName.c_str(), share.get(), &timeMachine);
    }
    return 0;
}

int ShareSetBatch::WriteHeld()
{
    // Written even without a change stored: the table is marked stale, and
    // a change that failed after storing its record is in it too.
    PZELKSHAREDB db = std::exchange(held_, nullptr);
    int rc = WriteChanges(db);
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
    byNewName_.clear();
    return rc;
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
            byNewName_.clear();
            return -1;
        }
    }
    return WriteHeld();
}

}  // namespace zelk::share::set
