// What the iSCSI configuration operations share: the table of the four
// files, the checks on text about to be written, the one-section edits
// (each under its file's lock), the section listing and the list links of
// the loaded records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "storage/internal/iscsi_lock.h"
#include "zelk_iscsi.h"

namespace zelk::iscsi {

struct ConfFile {
    const char *path;
    int lockId;
    // What the lock failure calls it: "action", or "target" for the file of
    // targets.
    const char *lockWhat;
    // The mode the file is created with; a file found with more permission
    // bits is narrowed to it before it is written (the target file holds
    // CHAP secrets).
    mode_t mode;
};

extern const ConfFile kTargetFile;
extern const ConfFile kLunFile;
extern const ConfFile kMappingFile;
extern const ConfFile kAclFile;

// "\t%s=%s\n": the pair lines of every section these files hold.
inline constexpr const char *kPairFormat = "\t%s=%s\n";
// String area asked for the hash of one section.
inline constexpr int kSectionHashBytes = 128;

// A string hash whose block is wiped before it is freed: the sections of the
// target file hold CHAP secrets.
struct WipedHashFree {
    void operator()(YLIBSZHASH *hash) const;
};
using SectionHash = std::unique_ptr<YLIBSZHASH, WipedHashFree>;

// Refuses an operation's arguments: logs "Bad parameters" at the caller's
// place, sets 0x0D00 and gives -1.
#define ZELK_ISCSI_REFUSE_ARGUMENTS() \
    (YLOG_ERR("Bad parameters"), YLIB_SET_ERR(YLIB_ERR_BAD_PARAM), -1)

// ---- Checks on caller text (the writers refuse with 0x0D00) ----

// A record's text field ends inside its size and holds no CR or LF, so its
// value line stays one line.
bool FieldWritable(const char *field, std::size_t size);
// A CHAP secret that the section reader gives back as it was written: a
// writable field without outer blanks and not enclosed in double quotes (the
// reader trims both, and a changed secret would fail every login).
bool SecretWritable(const char *field, std::size_t size);
// The kind of LUN a root path stands for: a block device when it begins with
// "/dev" or is empty, a file when it begins with "/volume"; 0 for any other
// path, which the loader refuses (and with it the whole LUN file).
int32_t LunKindOf(std::string_view rootPath);
// An initiator IQN that can stand in an access-list section name and be
// read back from it: not empty, no blank (the name is scanned up to the
// first one), no "]", CR or LF.
bool InitiatorIqnWritable(const char *iqn);

// Takes the file's lock (kLockSeconds); a failure is logged with the
// lock's error state. false then.
bool TakeFileLock(ActionLock &lock, const ConfFile &file);

// ---- One-section edits ----

// One key of a section: either text given by the caller, or a number
// formatted here.
class SectionPairs {
public:
    void Text(const char *key, const char *value);
    void Number(const char *key, long long value);
    void Unsigned(const char *key, unsigned long long value);
    void YesNo(const char *key, bool yes) { Text(key, yes ? "yes" : "no"); }

    // Stores every pair into the hash. false with the error state set.
    bool StoreInto(SectionHash &hash) const;

private:
    struct Pair {
        const char *key;
        const char *text;  // null: the number below
        char number[24];
    };
    std::vector<Pair> pairs_;
};

// Adds the section or updates it in place under the file's lock: the
// stored keys that pairs does not name keep their values. 0; -1.
int PutSection(const ConfFile &file, const std::string &section, const SectionPairs &pairs);

// Removes the section under the file's lock; a missing file or section is
// success. 0; -1.
int RemoveSection(const ConfFile &file, const std::string &section);

// The section names of the file in file order into a new list; a missing
// file lists nothing. The number of sections; -1. The caller holds the
// file's lock.
int IscsiConfSectionEnum(const char *file, ylib::SzListPtr &list);

// Removes every access-list section of the target (tid 1 to 256), under the
// access-list lock. 0; -1.
int IscsiConfTargetACLsRemove(int tid);

// "iSCSI_T%d" and the other section names.
std::string TargetSection(int tid);
std::string LunSection(int lid);
std::string MappingSection(int tid, int lid);
std::string AclSection(int tid, const char *iqn);

// ---- Loading ----

// Each appends the records of its kind that pass the filter to conf and
// adds them to its count, under the file's lock. The count loaded; -1 with
// none of this kind left in conf.
int LoadTargets(const ISCSI_CONF_FILTER &filter, ISCSI_CONF &conf);
int LoadLuns(const ISCSI_CONF_FILTER &filter, ISCSI_CONF &conf);
int LoadMappings(const ISCSI_CONF_FILTER &filter, ISCSI_CONF &conf);

// ---- The record lists ----

inline void ListInit(ISCSI_LIST_LINK &head) { head.next = head.prev = &head; }

inline void ListAppend(ISCSI_LIST_LINK &head, ISCSI_LIST_LINK &link)
{
    link.prev = head.prev;
    link.next = &head;
    head.prev->next = &link;
    head.prev = &link;
}

inline void ListUnlink(ISCSI_LIST_LINK &link)
{
    link.prev->next = link.next;
    link.next->prev = link.prev;
    link.next = link.prev = &link;
}

// The record that holds a link.
template <typename Record>
Record *RecordOf(ISCSI_LIST_LINK *link)
{
    return reinterpret_cast<Record *>(reinterpret_cast<char *>(link) - offsetof(Record, link));
}

// Calls fn(record) for each record of the list; fn may unlink and free the
// record it is given.
template <typename Record, typename Fn>
void ForEachRecord(ISCSI_LIST_LINK &head, Fn &&fn)
{
    for (ISCSI_LIST_LINK *at = head.next, *next = at->next; at != &head;
         at = next, next = at->next)
        fn(RecordOf<Record>(at));
}

// Unlinks and frees a record (wiped first: a target holds its secrets).
template <typename Record>
void FreeRecord(Record *record)
{
    ListUnlink(record->link);
    explicit_bzero(record, sizeof *record);
    std::free(record);
}

// Frees every record of a list and sets its count to 0.
template <typename Record>
void FreeList(ISCSI_LIST_LINK &head, int32_t &count)
{
    ForEachRecord<Record>(head, [](Record *r) { FreeRecord(r); });
    count = 0;
}

}  // namespace zelk::iscsi
