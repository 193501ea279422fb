// What the backup task-set operations share: the file and logger module of
// each kind, the host-MAC id, the local destination names, the common start
// and end and the key readers of the builders and the common steps of the
// three writers.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ylib_hash.h"
#include "zelk_backup.h"

namespace ylib::backup {

// The kind's file, or nullptr for an unknown kind.
const char *KindFile(int kind);

// The host-MAC id, logged on failure with the caller's module.
bool HostMacId(int module, std::string *id);

// While one lives on this thread, the host-MAC id made first is the one
// every builder takes: a read of all sets of a file makes it once, not once
// per set (each making reads the host name and the first interface, a few
// dozen system calls). An id that could not be made is not kept.
class KeptHostMacId {
public:
    KeptHostMacId();
    ~KeptHostMacId();
    KeptHostMacId(const KeptHostMacId &) = delete;
    KeptHostMacId &operator=(const KeptHostMacId &) = delete;

private:
    friend bool HostMacId(int module, std::string *id);
    KeptHostMacId *outer_;
    bool made_ = false;
    std::string id_;
};

// A string hash that frees itself.
struct HashDeleter {
    void operator()(YLIBSZHASH *p) const { YLIBCSzHashFree(p); }
};
using UniqueHash = std::unique_ptr<YLIBSZHASH, HashDeleter>;

// The value of a key, nullptr when absent.
const char *Value(const YLIBSZHASH *keys, const char *key);
// strtol base 10 of the value, the default when the key is absent.
int Number(const YLIBSZHASH *keys, const char *key, int fallback);
// A heap copy of the value (fallback when absent) into *field; false when
// memory ran out.
bool TakeString(char **field, const YLIBSZHASH *keys, const char *key, const char *fallback = "");
// A heap copy of text; false when memory ran out.
bool CopyString(char **field, const char *text);

// The "dest_type" text of a local set's destination kind ("" for none) and
// the kind of an exact text (ZELK_LOCALBKP_DEST_NONE for any other).
const char *LocalDestName(int type);
int LocalDestType(const char *text);

// The set name a builder takes: not NULL, not empty.
bool SetNameOk(const char *name);

// A record of one kind that the kind's own free releases.
template <typename Set, void (*Free)(Set *)>
struct SetDeleter {
    void operator()(Set *p) const { Free(p); }
};
template <typename Set, void (*Free)(Set *)>
using UniqueSet = std::unique_ptr<Set, SetDeleter<Set, Free>>;

// The builders' common checks: a set name and keys (else bad parameter) and
// the host-MAC id, logged with the module on failure.
bool BuildStart(const char *setName, const YLIBSZHASH *keys, int module, std::string *hostMac);
// A zeroed block of size bytes; nullptr with no memory set.
void *ZeroedRecord(std::size_t size);
// Sets no memory.
void NoMemory();

// The builders' common start: BuildStart, then a zeroed record of the kind.
// Empty with the error state set on failure.
template <typename Set, void (*Free)(Set *)>
UniqueSet<Set, Free> StartSet(const char *setName, const YLIBSZHASH *keys, int module,
                              std::string *hostMac)
{
    if (!BuildStart(setName, keys, module, hostMac))
        return nullptr;
    return UniqueSet<Set, Free>(static_cast<Set *>(ZeroedRecord(sizeof(Set))));
}

// The builders' end: the record when every copy was made (filled), else
// nullptr with no memory set and the record freed.
template <typename Set, void (*Free)(Set *)>
Set *EndSet(UniqueSet<Set, Free> set, bool filled)
{
    if (!filled) {
        NoMemory();
        return nullptr;
    }
    return set.release();
}

// The writers' common steps. fill sets the record's keys in the hash (false
// fails the write). 0; -1.
int WriteSet(const char *file, int module, const char *oldSection, const char *setName,
             const std::function<bool(YLIBSZHASH **)> &fill);

// The keys each kind's writer sets from its record (false fails the write).
bool FillNet(const ZELKNETBKPCONF &s, YLIBSZHASH **keys);
bool FillS3(const ZELKNETBKPS3CONF &s, YLIBSZHASH **keys);
bool FillLocal(const ZELKLOCALBKPCONF &s, YLIBSZHASH **keys);

struct SetWrite {
    const char *name;  // the set's own name: the section it replaces
    std::function<bool(YLIBSZHASH **)> fill;
};

// Writes each set back under its own name as a loop of WriteSet(file,
// module, name, name, fill) over them would. A loop rewrites the whole
// file once per set (a thousand task sets were a thousand rewrites), so
// when every set names, once, a section of the file that holds keys, the
// sets are read in one pass and written in one rewrite; any other case
// runs the loop. The number of sets not written (0 when all were).
int WriteSets(const char *file, int module, const std::vector<SetWrite> &sets);

// Sets key to text (NULL: the empty text); false on failure.
bool PutText(YLIBSZHASH **hash, const char *key, const char *text);
bool PutNumber(YLIBSZHASH **hash, const char *key, int value);

} // namespace ylib::backup
