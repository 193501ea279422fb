// What the bond operations share: the files of a port and of the bonding
// driver, the copies and moves through cp and mv (run directly, names as
// separate arguments), the key hashes of an ifcfg write, the mode table and
// the request check.
#pragma once

#include <string>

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

} // namespace ylib::linkaggr
