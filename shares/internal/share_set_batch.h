// Many shares changed by ZELKShareSet one after another, with what every
// change rewrites whole written once at the end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/internal/file_stamp.h"
#include "core/internal/firmware_steady.h"
#include "zelk_share.h"

namespace zelk::share::set {

// A stored change followed in the share map (and, for a change of an
// existing share, in the Time Machine settings), once the configuration
// holds it: szOldName nullptr for a new share. false (logged, the error
// state the first failure's) when either could not be written: the
// change's record stays, and the next share change follows it again.
bool FollowInShareMap(const char *szOldName, const ZELKSHARE *pShare);

// A key of "/etc/zelkinfo.conf" (up to cb bytes) as YLIBCFileGetKeyValue
// gives it, rc its result. Within a batch a key read once is answered again
// while the file is the same one, unchanged, as when it was read: every
// share of a large upgrade reads the same few keys of a file that grows
// with the system, and any writer (the batch's own changes or another
// program) replaces the file.
std::string ReadInfoKey(const char *szKey, std::size_t cb, int &rc);

// While one lives in this process, ZELKShareSet stores each change in the
// share database as always, but leaves the Samba configuration and the
// share map to Finish(): an upgrade that changes every share then writes
// the whole configuration once instead of once per share (2 000 shares
// were 2 000 rewrites of the whole file). A volume found writable is not
// asked again. The configuration is what the database holds once
// Finish() has run; until then it shows the shares as they were, so a
// batch is only for runs where nothing serves from it yet (the start-up
// upgrade). One batch at a time.
//
// From its start to Finish() or LetGo(), the batch also holds "smb"
// exclusive and one open table, which every ZELKShareDBOpen of this
// process borrows (each change of 2 000 opened, checked, wrote out and
// closed it three times). The table is marked stale
// on disk before the first change, so a kill before Finish() leaves it to
// be rebuilt from the configuration, which the batch has not touched yet:
// the upgrade, run again, makes its changes again. A change that runs
// programs or scripts that may ask for the shares (plug-in scripts, a new
// share, a new name or path) lets the hold go first, and the batch holds
// nothing after it. What the firmware ships (defaults, plug-in scripts,
// tools, the BIOS's answers) is looked at once for the whole batch.
class ShareSetBatch {
public:
    ShareSetBatch();
    ~ShareSetBatch();
    ShareSetBatch(const ShareSetBatch &) = delete;
    ShareSetBatch &operator=(const ShareSetBatch &) = delete;

    // Writes the configuration from the database, then the share map of
    // every share stored meanwhile, in the order they were stored. 0; -1
    // when the configuration could not be written (the database is then
    // marked to be rebuilt from the configuration, as a failed store
    // does). Nothing to write is 0. The destructor finishes a batch that
    // was not finished, keeping the error state.
    int Finish();

    // For ZELKShareSet: the batch in force, or nullptr.
    static ShareSetBatch *Current();

    // For ZELKShareDBOpen: a handle on the table the batch holds, or
    // nullptr with the error state set when it holds none. Holds() false:
    // the caller opens its own as always.
    bool Holds() const { return held_ != nullptr; }
    PZELKSHAREDB BorrowDb();
    // For ZELKShareDBClose: true when pDb was borrowed, which then goes
    // (the table stays open).
    bool ReturnDb(PZELKSHAREDB pDb);
    // Whether a change must look for the records of killed changes and
    // deletions: always, but once only while the hold lasts (a change
    // that records one lets the hold go first).
    bool LookForPending()
    {
        if (held_ == nullptr) return true;
        return !std::exchange(pendingLooked_, true);
    }
    // Writes what the hold kept (the configuration and the share map of
    // the changes so far), closes the table and lets "smb" go; nothing is
    // held for the rest of the batch. 0; -1 as Finish().
    int LetGo();
    // A change stored under the old name (the same name when not renamed).
    // The Time Machine settings follow it now, as one by one, since other
    // writers may read or change them before the batch ends; the daemon
    // that announces them is restarted once, when the configuration holds
    // the change.
    void Stored(const char *szOldName, const char *szNewName, bool blNew);
    // Whether the volume of a share path was found writable before;
    // Writable() records that it was.
    bool KnownWritable(const std::string &volume) const;
    void Writable(const std::string &volume);
    // For ReadInfoKey: a key of "/etc/zelkinfo.conf" read earlier in this
    // batch (up to cb bytes; rc the read's result) from the file that now
    // shows stamp, or nullptr; Remember() keeps a read made after a look
    // that gave stamp (none: the look could not be relied on, nothing is
    // kept). A write of the key must Forget() it.
    struct InfoKey {
        std::string name;
        std::size_t cb;
        std::string value;
        int rc;
        ylib::FileStamp stamp;
    };
    const InfoKey *KnownInfoKey(const char *szKey, std::size_t cb,
                                const std::optional<ylib::FileStamp> &stamp) const;
    void RememberInfoKey(const char *szKey, std::size_t cb, const std::string &value, int rc,
                         const std::optional<ylib::FileStamp> &stamp);
    void ForgetInfoKey(const char *szKey);
    // Whether what killed writers left beside "/etc/zelkinfo.conf" was
    // removed earlier in this batch: the first ask answers false and counts
    // as the removal (nothing is killed within the batch's own run).
    bool InfoTemporariesSwept() { return std::exchange(infoSwept_, true); }

private:
    struct Change {
        std::string oldName, newName;
        bool isNew;
    };
    std::vector<Change> changes_;
    // Where in changes_ each share's change is, by its database key: a
    // batch of 2 000 never compares a name with every change before it.
    std::unordered_map<std::string, std::size_t> changeAt_;
    std::vector<std::string> writable_;
    std::vector<InfoKey> infoKeys_;
    int WriteChanges(PZELKSHAREDB db);
    int WriteHeld();
    void Announce();

    // Every change of the batch asks the same of the firmware's defaults,
    // plug-in folders, tools and BIOS.
    ylib::FirmwareSteady steady_;
    bool finished_ = false;
    bool infoSwept_ = false;
    bool pendingLooked_ = false;
    bool announce_ = false;
    PZELKSHAREDB held_ = nullptr;
    std::vector<PZELKSHAREDB> borrowed_;
};

}  // namespace zelk::share::set
