// What the bond operations share: the files of a port and of the bonding
// driver, the copies and moves through cp and mv (run directly, names as
// separate arguments), the key hashes of an ifcfg write, the mode table and
// the request check.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "ylib_hash.h"
#include "zelk_net_linkaggr.h"

namespace ylib::linkaggr {

// "/etc/sysconfig/network-scripts/ifcfg-<name>" and its ".saved" copy.
std::string Ifcfg(const char *szName);
std::string Saved(const char *szName);

// "/bin/cp -f" and "/bin/mv -f": the exit status, -1 when not runnable.
int Copy(const std::string &from, const std::string &to);
int Move(const std::string &from, const std::string &to);

// The "BONDING_OPTS" value of a mode 1-3 (quotes included), or nullptr.
const char *BondingOpts(int mode);

// A whole request fit to act on: a safe bond name, mode 0-3, and for modes
// 1-3 two to 32 safe, distinct slave names.
bool RequestValid(const ZELKNETLINKAGGR &aggr);

// The keys an ifcfg write sets and removes, freed on every path.
struct KeyHashes {
    PYLIBSZHASH set = YLIBCSzHashAlloc(1024);
    PYLIBSZHASH remove = YLIBCSzHashAlloc(1024);
    KeyHashes() = default;
    KeyHashes(const KeyHashes &) = delete;
    KeyHashes &operator=(const KeyHashes &) = delete;
    ~KeyHashes()
    {
        YLIBCSzHashFree(set);
        YLIBCSzHashFree(remove);
    }
    bool Valid() const { return set != nullptr && remove != nullptr; }
};

// Sets key to value in hash; false when it could not be stored.
bool Put(PYLIBSZHASH &hash, const char *key, const char *value);

// The whole of "/sys/class/net/<bond>/bonding/<file>"; false with the open
// or read error set.
bool ReadBonding(const char *szBond, const char *file, std::string &text);

// ZELKNetLinkAggrConfSetSlave that also says whether it made the ".saved"
// copy, so an undo moves back only what this run saved.
int SetSlave(const char *szSlave, bool blSlave, const ZELKNETLINKAGGR *pAggr, bool &saved);

// A bond change in progress: the port files it touches as they were, and
// what the bonding driver showed before the network stopped. Written
// before the network stops and removed once it runs again; the next change
// of that bond after a kill in between puts the files back and starts from
// the same state, so that no port's file is read half rewritten. A change
// that fails keeps it too, for the next change to start from the same
// place. The files are the bond's, each port's and each port's ".saved"
// copy (recorded by the name "<port>.saved").
// "/etc/sysconfig/network-scripts/.ifcfg-<bond>.pending", 0600: the line
// "#pending bond change", then "current <mode> <no-partner flag> <count>"
// and the slaves, then per file "file <name> <mode, octal> <uid> <gid>
// <size>" and its bytes with a newline, or "absent <name>".
struct PendingFile {
    std::string name;
    bool present = false;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string content;
};
struct Pending {
    ZELKNETLINKAGGR current{};
    std::vector<PendingFile> files;
};
std::string PendingPath(const char *szBond);
bool WritePending(const ZELKNETLINKAGGR &current, const ZELKNETLINKAGGR &requested);
// None when there is no record or it is not one of ours whole.
std::optional<Pending> ReadPending(const char *szBond);
bool RestorePending(const Pending &pending);
void RemovePending(const char *szBond);

} // namespace ylib::linkaggr
