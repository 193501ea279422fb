// The kernel's mount table, read through the C library's reader; closed on
// every path.
#pragma once

#include <mntent.h>
#include <sys/statfs.h>

namespace ylib::fs {

class MountTable {
public:
    MountTable();
    ~MountTable();
    MountTable(const MountTable &) = delete;
    MountTable &operator=(const MountTable &) = delete;

    bool IsOpen() const { return fp_ != nullptr; }
    // The next line, "aufs" lines skipped; NULL at the end.
    struct mntent *Next();

private:
    FILE *fp_ = nullptr;
    struct mntent ent_ {};
    char buf_[8192];
};

// Mount options that begin with the two letters.
bool OptionsBeginWith(const struct mntent *m, const char *two);

// Bytes of one block of the statfs counts.
unsigned long long BlockSize(const struct statfs &st);

// File-system id of a statfs magic number; -1 for an unknown one.
int FsIdOfMagic(unsigned long magic);

} // namespace ylib::fs
