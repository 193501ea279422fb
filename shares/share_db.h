// Shared pieces of the share database: keys, record blocks, the locked
// read, the cursor walk and the account tables that validate user lists.
// Meant for the other modules too: the user and group changes open the
// share database before they rename an account in its lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/internal/byte_order.h"
#include "core/internal/owned_containers.h"
#include "ylib_hash.h"
#include "zelk_group.h"
#include "zelk_share.h"
#include "zelk_user.h"

namespace zelk::share {

// The database key of a share name: upper-cased as UTF-8, at most
// ZELK_SHARE_KEY_MAX bytes with its NUL (the NUL is part of the stored key,
// so callers pass size() + 1). nullopt with the error state set: the core's
// code, or 0x0D00 for an empty or over-long name.
std::optional<std::string> ShareKey(const char *szName);

struct ShareBlockFree {
    void operator()(PZELKSHARE p) const { ZELKShareFree(p); }
};
using ShareBlock = std::unique_ptr<ZELKSHARE, ShareBlockFree>;

struct ShareDbClose {
    void operator()(PZELKSHAREDB p) const { ZELKShareDBClose(p); }
};
using ShareDb = std::unique_ptr<ZELKSHAREDB, ShareDbClose>;

using SzHash = ylib::SzHashPtr;
using SzList = ylib::SzListPtr;

// The public reads: "smb" shared (5 seconds), the database opened, the work
// done, the database closed and the lock released. The work's result is
// the result; a lock that cannot be taken gives -1 (0x0400), a database that
// does not open -1 (0x0900); a failed release sets 0x0500 without changing
// the result.
int WithSharedShareDb(const std::function<int(PZELKSHAREDB)> &work);

// work() under "smb" shared (5 seconds): its result; -1 (0x0400) when the
// lock cannot be taken; a failed release sets 0x0500 without changing the
// result.
int WithShareLockShared(const std::function<int()> &work);

// The names of the shared folders the Samba configuration defines whose
// kind has a bit in the mask (the kinds and the filter of ZELKShareEnum),
// in the database's key order; a section the database build would not
// store (unreadable, a name it refuses or already holds) is left out as
// the build leaves it. Read under "smb" shared from the file alone: the
// share database and the user and group tables its build checks lists
// against are not opened, so a board whose account files a later
// migration step makes is listed too. nullopt with the error state set
// (0x0400 lock, 0x0900 no file, 0x0A00 read, 0x0D00 mask).
std::optional<std::vector<std::string>> ConfShareNames(unsigned int kindMask);

// For a writer of the Samba configuration that does not go through the
// database: marks the live database as built from a file of another time
// (its stored time 0, which no file has), so its next open builds it again
// from the file as it is then, however little the file system tells the
// two files apart. A database not built yet, or one no reader trusts, is
// built at its next open anyway and needs no mark. The caller holds "smb"
// exclusive. 0; -1 with the error state set.
int MarkShareDbStale();

// One record of a cursor walk: the key without its trailing NUL.
struct ShareDbRecord {
    std::string_view key;
    const void *value;
    size_t cbValue;
};
// Walks the whole database from its first record; the visitor answers 0 to
// go on, 1 to stop, -1 to fail. 0 after the last record (or when stopped),
// -1 on a read error or when the visitor failed.
int WalkShareDb(PZELKSHAREDB pDb, bool blSkipMeta,
                const std::function<int(const ShareDbRecord &)> &visit);

// The user and group tables that user lists are checked against, open
// while the object lives. Open() false with 0x0900.
class AccountTables {
public:
    AccountTables() = default;
    ~AccountTables();
    AccountTables(const AccountTables &) = delete;
    AccountTables &operator=(const AccountTables &) = delete;
    bool Open();
    PZELKUSERDB Users() const { return users_; }
    PZELKGROUPDB Groups() const { return groups_; }

private:
    PZELKUSERDB users_ = nullptr;
    PZELKGROUPDB groups_ = nullptr;
};

// true when path is the share path itself or lies below it ("/" follows).
bool PathInShare(std::string_view path, std::string_view sharePath);

// The six string fields in header order (words 0 to 5 of the record).
inline constexpr char *ZELKSHARE::*kShareStringFields[6] = {
    &ZELKSHARE::szName,     &ZELKSHARE::szComment,   &ZELKSHARE::szPath,
    &ZELKSHARE::szDenyList, &ZELKSHARE::szWriteList, &ZELKSHARE::szReadList,
};

// "/volumeUSB" and "/volumeSATA" prefixes of external volumes.
inline constexpr std::string_view kUsbVolumePrefix = "/volumeUSB";
inline constexpr std::string_view kSataVolumePrefix = "/volumeSATA";
bool OnUsbVolume(const char *szPath);
bool OnSataVolume(const char *szPath);

// Big-endian 32-bit words of the packed record.
using ylib::byte_order::GetBe32;
using ylib::byte_order::PutBe32;

// The value of a key in a section hash, "" when absent.
const char *HashValueOr(const YLIBSZHASH *pHash, const char *szKey, const char *szDefault);

}  // namespace zelk::share
