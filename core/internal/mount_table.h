// The kernel's mount table, read through the C library's reader; closed on
// every path.
#pragma once

#include <mntent.h>
#include <string>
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

// While one lives on a thread, every MountTable the thread opens reads the
// kernel's table as it was when the snapshot was taken, from memory: a
// listing that asks about each of its volumes in turn reads the table once.
// One taken inside another leaves the outer one in charge; when the table
// cannot be read, the tables open the kernel's as they would without it.
class MountTableSnapshot {
public:
    MountTableSnapshot();
    ~MountTableSnapshot();
    MountTableSnapshot(const MountTableSnapshot &) = delete;
    MountTableSnapshot &operator=(const MountTableSnapshot &) = delete;

    // The text of the snapshot in charge on this thread; NULL without one.
    static const std::string *Current();

private:
    std::string text_;
    bool inCharge_ = false;
};

// Mount options that begin with the two letters.
bool OptionsBeginWith(const struct mntent *m, const char *two);

// Bytes of one block of the statfs counts.
unsigned long long BlockSize(const struct statfs &st);

// File-system id of a statfs magic number; -1 for an unknown one.
int FsIdOfMagic(unsigned long magic);

} // namespace ylib::fs
