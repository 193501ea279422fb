// A file that is removed when its owner goes, unless it was kept (renamed
// into place, handed on): the one owner of a temporary file's name, so no
// way out of a function leaves the file behind. It replaces nothing: a file
// that is to take another's place goes through AtomicFile or
// SyncAndRenameIntoPlace (atomic_file.h).
#pragma once

#include <string>
#include <utility>

#include "core/internal/fd.h"

namespace ylib {

class ScopedTempFile {
public:
    ScopedTempFile() = default;
    // Takes over a name that this process made (or is about to make).
    explicit ScopedTempFile(std::string path) : path_(std::move(path)) {}
    ~ScopedTempFile() { Remove(); }
    ScopedTempFile(ScopedTempFile &&other) noexcept : path_(std::exchange(other.path_, {})) {}
    ScopedTempFile &operator=(ScopedTempFile &&other) noexcept
    {
        if (this != &other) {
            Remove();
            path_ = std::exchange(other.path_, {});
        }
        return *this;
    }
    ScopedTempFile(const ScopedTempFile &) = delete;
    ScopedTempFile &operator=(const ScopedTempFile &) = delete;

    // mkostemp of stem + "XXXXXX" (mode 0600, close-on-exec): the open
    // descriptor, invalid with errno set when no file could be made (the
    // object then holds no name).
    UniqueFd Make(std::string stem);

    bool Valid() const { return !path_.empty(); }
    const std::string &Path() const { return path_; }
    const char *CStr() const { return path_.c_str(); }
    // The file stays: the name is no longer ours to remove.
    void Keep() { path_.clear(); }
    // Removes the file now (errno kept).
    void Remove();

private:
    std::string path_;
};

}  // namespace ylib
