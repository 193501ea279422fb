// Replacing a file as one step. The new content goes into a temporary file
// "<target>.<pid>.XXXXXX" beside the target (same folder, so the rename
// cannot cross file systems), or at a fixed name other programs know
// (CreateAt); Commit() flushes and syncs it, gives it the wanted owner and
// mode, renames it over the target and syncs the folder so that the rename
// itself survives a power cut. A reader sees the old file or the new one,
// never a mix, and a writer killed at any moment leaves the target as it
// was. Until Commit() succeeds the target is untouched; an unfinished
// temporary file is removed when the object goes. The writer's pid in the
// name lets a later writer of the same target remove what a killed one left
// behind.
//
// Which to use when:
// - AtomicFile: content written piece by piece into a stream.
// - ReplaceFileContent / CreateNewFile: the whole content is in memory;
//   CreateNewFile for a target that must not exist yet.
// - RenameIntoPlace / SyncAndRenameIntoPlace: the new file was finished by
//   other means (a database closed, a program's output, a link, a set of
//   fixed-name files written together, see rewrite_temp_file.h); they are the
//   rename and folder sync every replacement here ends with.
// - ScopedTempFile (temp_file.h) only owns a temporary file's name; it
//   replaces nothing.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "core/internal/fd.h"

namespace ylib {

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile() { Discard(); }
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Removes the temporaries of this target whose writer is gone, then
    // makes its own (mode 0600) and a writing stream on it. 0, or
    // YLIB_ERR_OPEN when the name does not fit in 4096 bytes or the file
    // cannot be made.
    int Create(const char *target);
    // As Create(), at the fixed name temp beside the target: whatever is
    // there is removed (set aside when it cannot be, a folder), never
    // followed, and the file made afresh. No dead writer's files are looked
    // for: the name carries no pid.
    int CreateAt(const char *target, const char *temp);
    FILE *Stream() const { return out_.Get(); }
    const std::string &TempPath() const { return temp_; }

    // Flush, fsync, fchown, fchmod (mode & 07777), close, rename, folder sync.
    // 0, YLIB_ERR_WRITE (a buffered write, the flush, sync, owner, mode or
    // close failed) or YLIB_ERR_RENAME (the rename, or the folder's sync
    // after it, failed). The temporary file is gone afterwards either way.
    int Commit(uid_t owner, gid_t group, mode_t mode);

    // For a target that does not exist: as Commit(), but the file is linked
    // into place only while the name is free (never over a file that
    // appeared meanwhile), owned by this process. 0, YLIB_ERR_WRITE (the new
    // name is taken back when the folder's sync failed), or YLIB_ERR_OPEN
    // when the target exists by now.
    int CommitNew(mode_t mode);

    // Drops the temporary file; the target stays as it was.
    void Discard();

private:
    int Open(std::string target, std::string temp, bool fixed);
    int Finish(uid_t owner, gid_t group, mode_t mode, bool changeOwner);

    std::string target_;
    std::string temp_;
    UniqueFile out_;
};

// The owner and group of the file now at target and its mode (without the
// file type); this process's own and newMode when there is none: what a
// replacement keeps.
struct Ownership {
    uid_t uid;
    gid_t gid;
    mode_t mode;
};
Ownership KeptOwnership(const char *target, mode_t newMode);

// What a rename into place does with an entry at the target's name that a
// file cannot be renamed over.
enum class AtTarget {
    Keep,      // the rename fails (EISDIR ...), the entry stays
    SetAside,  // it is renamed aside first (a folder another user made in
               // a shared folder would otherwise refuse every rename)
};

// The last step of every replacement: the finished entry at from (a synced
// file, a new link) takes to's name in one rename, then to's folder is
// synced so that the rename survives a power cut. 0; -1 with errno: the
// rename's (from left where it is), or the folder sync's. A failed sync is
// a failed change although the rename was made (from is gone): the new
// name may not be on the disk, and the caller's retry writes it again.
int RenameIntoPlace(const char *from, const char *to, AtTarget at = AtTarget::Keep);

// For a file finished by other means (a database closed, a program's output,
// a copy written through its path): its data is synced first (an entry that
// is not a regular file is refused), then RenameIntoPlace. 0; -1 with errno,
// nothing renamed when the sync failed.
int SyncAndRenameIntoPlace(const char *from, const char *to, AtTarget at = AtTarget::Keep);

// Removes the temporary files of target ("<target>.<pid>.XXXXXX") whose
// writer is gone: what a writer killed before its rename left. Create()
// does it too; a change that leaves a target as it is calls it itself.
void RemoveDeadTemporaries(const std::string &target);

// Of the entry names of one folder of replaced files, those that are files
// of their own: a writer's temporary beside one of them
// ("<name>.<pid>.XXXXXX", the other name listed too) is left out, and when
// its writer is gone it is removed. A reader that walks such a folder takes
// its list from here, so what a killed writer left never reads as a file
// of its own, nor vanishes under the reader when the next writer of its
// target clears it away. The names keep their order.
std::vector<std::string> FilesOfTheirOwn(const std::string &folder,
                                         std::vector<std::string> names);

// The whole new content of target in one replacement. 0 or an error code as
// AtomicFile gives them.
int ReplaceFileContent(const char *target, std::string_view content, uid_t owner, gid_t group,
                       mode_t mode);

// The copy a plain "cp from to" makes, through a replacement: the bytes of
// the regular file at from (a link followed, as cp reads it) become the
// whole content of to; a target that exists keeps its owner and mode, a new
// one is this process's with from's permission bits under the umask (or,
// given, the owner and mode the target must have). cp writes into the old
// file in place, so a power cut could leave half of it: here the old target
// stays whole until the new one takes its name. 0; YLIB_ERR_READ (from
// missing, no regular file or not readable), or YLIB_ERR_OPEN /
// YLIB_ERR_WRITE / YLIB_ERR_RENAME as AtomicFile gives them (no folder for
// to, a folder at to ...).
int CopyFileContent(const char *from, const char *to, const Ownership *given = nullptr);

// Creates a target that does not exist yet, whole or not at all: the content
// goes into a temporary file that is synced and then linked to the target's
// name only while that name is free (an existing file or a planted link is
// never replaced or followed); mode 0644. 0, YLIB_ERR_OPEN or YLIB_ERR_WRITE.
int CreateNewFile(const char *target, std::string_view content);

// Whether rest is the random part of a temporary name ("XXXXXX" filled in:
// six letters or digits).
bool IsTempRandomPart(std::string_view rest);

// fsync of the folder that holds path: false (logged, errno set) when it
// failed, and what was renamed, made or removed in it may not last.
[[nodiscard]] bool SyncFolderOf(const std::string &path);

// true when every byte was written.
bool WriteAll(FILE *out, std::string_view text);

}  // namespace ylib
