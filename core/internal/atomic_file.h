// Replacing a file as one step. The new content goes into "<target>.XXXXXX"
// beside the target (same folder, so the rename cannot cross file systems);
// Commit() flushes and syncs it, gives it the wanted owner and mode, renames
// it over the target and syncs the folder so that the rename itself survives
// a power cut. A reader sees the old file or the new one, never a mix, and a
// writer killed at any moment leaves the target as it was. Until Commit()
// succeeds the target is untouched; an unfinished temporary file is removed
// when the object goes.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "core/internal/fd.h"

namespace ylib {

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile() { Discard(); }
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Makes the temporary file (mode 0600) and a writing stream on it.
    // 0, or YLIB_ERR_OPEN when the name does not fit in 4096 bytes or the
    // file cannot be made.
    int Create(const char *target);
    FILE *Stream() const { return out_.Get(); }
    const std::string &TempPath() const { return temp_; }

    // Flush, fsync, fchown, fchmod (mode & 07777), close, rename, folder sync.
    // 0, YLIB_ERR_WRITE (a buffered write, the flush, sync, owner, mode or
    // close failed) or YLIB_ERR_RENAME. The temporary file is gone afterwards
    // either way.
    int Commit(uid_t owner, gid_t group, mode_t mode);

    // Drops the temporary file; the target stays as it was.
    void Discard();

private:
    std::string target_;
    std::string temp_;
    UniqueFile out_;
};

// The whole new content of target in one replacement. 0 or an error code as
// AtomicFile gives them.
int ReplaceFileContent(const char *target, std::string_view content, uid_t owner, gid_t group,
                       mode_t mode);

// Creates a target that does not exist yet and writes content straight into
// it (O_EXCL and O_NOFOLLOW, so an existing file or a planted link is never
// followed; mode 0644), then syncs it and its folder. On a failure the file
// made here is removed again. 0, YLIB_ERR_OPEN or YLIB_ERR_WRITE.
int CreateNewFile(const char *target, std::string_view content);

// fsync of the folder that holds path; a failure is only logged (the data
// itself was synced before and the rename has happened).
void SyncFolderOf(const std::string &path);

// true when every byte was written.
bool WriteAll(FILE *out, std::string_view text);

}  // namespace ylib
