// What the readers and writers of the layer status file share: the layer
// table's names in row order, the flock on the lock file, the entry of a
// line, the entry parser and builder, and the archive copy.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/internal/fd.h"
#include "ylib_hash.h"
#include "zelk_vspace.h"

namespace ylib::vspace {

struct LayerRow {
    int type;
    const char *name;
};
// Lowest layer (nearest the space's device) first.
inline constexpr LayerRow kLayerRows[] = {
    {VSPACE_TYPE_FCACHE, "FCACHE"},
    {VSPACE_TYPE_HA, "HA"},
    {VSPACE_TYPE_SNAPSHOT_ORG, "SNAPSHOT_ORG"},
};

// flock on the lock file for as long as the object lives. Never held across
// a call into another layer operation.
class StatusLock {
public:
    StatusLock() = default;
    ~StatusLock() { Release(); }
    StatusLock(const StatusLock &) = delete;
    StatusLock &operator=(const StatusLock &) = delete;
    // LOCK_SH or LOCK_EX: 201 non-blocking tries 50 ms apart. false with
    // 0x0400 set.
    bool Take(int operation);
    void Release();

private:
    UniqueFd fd_;
};

// The entry of a status-file line: after the first "=" and its opening
// double quote, up to the closing double quote (a line without its newline
// or quote keeps every character of the entry). nullopt for a line without
// "=".
std::optional<std::string_view> LineEntry(std::string_view line);

// Splits the entry at "," into items and each item at its first ":"; the
// items go into the hash (allocated when *ppHash is NULL) and, when ppList
// is given, into a new node list stored only when every item parsed. An
// item without ":" logs, sets 0x2A00 and fails.
bool ParseEntry(std::string_view entry, PYLIBSZHASH *ppHash, VSPACE_LAYER_ENTRY **ppList);

// The entry text of a hash: SPACE, the layers in row order, REFERENCE, each
// present one as "name:value", joined by ",". knownItems counts the items
// written. nullopt (0x0D00) when a value holds ",", a double quote, CR or LF,
// which would change the line's structure.
std::optional<std::string> EntryText(const YLIBSZHASH *pHash, int &knownItems);

// Copies the status file to the archive in "/etc/space" (a file of ours
// replaced whole; a link there is replaced, never written through). A
// status file that is missing or not ours leaves the archive as it was and
// counts as done, as a copy of nothing did before. false when the archive
// could not be written.
bool ArchiveStatusFile();

// The status file (or another layer file) opened for reading; in /tmp only
// a regular file of root's that others cannot write, reached without a
// link and without waiting on a FIFO. Invalid with errno ENOENT for what
// counts as missing.
UniqueFd OpenStatusFile(const char *file);

// ZELKVirtualSpaceInfoCheck for a caller of many spaces that looked for
// the status file once: without one (statusThere false) the space's layer
// paths are cleared and the answer is 0 with 0x0400 set, as the check's own
// look would have found no entry.
int SpaceLayerCheck(SPACE_INFO *pSpace, bool statusThere);

// Before the status file is written: a file at its name that is not ours
// (a link, a FIFO, another user's file) is set aside, so the writer makes a
// new file of ours and nothing of the planted one counts. false when it is
// there and could not be moved.
bool ClaimStatusFile();

// Calls fn(line) for every line of the file (newline kept off) until fn
// answers false. false when the file cannot be opened.
template <typename Fn>
bool ForEachStatusLine(const char *file, Fn &&fn);

// A hash of the initial size the layer code uses; NULL with 0x0200.
PYLIBSZHASH NewEntryHash();

}  // namespace ylib::vspace

#include "storage/internal/vspace_layer_lines.h"

namespace ylib::vspace {

// The text into the caller's buffer; an over-long text is refused with
// 0x0100, never cut.
bool CopyOut(std::string_view text, char *out, int cbOut);

}  // namespace ylib::vspace
