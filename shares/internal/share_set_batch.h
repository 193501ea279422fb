// Many shares changed by ZELKShareSet one after another, with what every
// change rewrites whole written once at the end.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/internal/firmware_steady.h"
#include "shares/internal/time_machine_target.h"
#include "zelk_share.h"

namespace zelk::share::set {

// A stored change followed in the share map (and, for a change of an
// existing share, in the Time Machine settings), once the configuration
// holds it: szOldName nullptr for a new share. With a target, the settings
// are read from it (and the first time into it), not from the file for
// each change. Failures are logged only.
void FollowInShareMap(const char *szOldName, const ZELKSHARE *pShare,
                      TimeMachineTarget *target = nullptr);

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
    void Stored(const char *szOldName, const char *szNewName, bool blNew);
    // Whether the volume of a share path was found writable before;
    // Writable() records that it was.
    bool KnownWritable(const std::string &volume) const;
    void Writable(const std::string &volume);
    // A key of "/etc/zelkinfo.conf" as ZELKShareSet read it earlier in
    // this batch (up to cb bytes; rc the read's result), or nullptr: every
    // share of a large upgrade read the same few keys of a file that grows
    // with the system. A write of the key must Forget() it.
    struct InfoKey {
        std::string name;
        std::size_t cb;
        std::string value;
        int rc;
    };
    const InfoKey *KnownInfoKey(const char *szKey, std::size_t cb) const;
    void RememberInfoKey(const char *szKey, std::size_t cb, const std::string &value, int rc);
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
    // The changes by their new names as YLIBCUnicodeUTF8StrCaseCmp tells
    // names apart (the upper-cased UTF-16 units), each name's changes in
    // order: a batch of 2 000 changes compared every name with each
    // change before it.
    std::map<std::u16string, std::set<std::size_t>> byNewName_;
    static bool NameKey(const std::string &name, std::u16string &key);
    std::vector<std::string> writable_;
    std::vector<InfoKey> infoKeys_;
    int WriteChanges(PZELKSHAREDB db);
    int WriteHeld();

    // Every change of the batch asks the same of the firmware's defaults,
    // plug-in folders, tools and BIOS.
    ylib::FirmwareSteady steady_;
    bool finished_ = false;
    bool infoSwept_ = false;
    bool pendingLooked_ = false;
    PZELKSHAREDB held_ = nullptr;
    std::vector<PZELKSHAREDB> borrowed_;
};

}  // namespace zelk::share::set
