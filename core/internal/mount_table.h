// The kernel's mount table, read through the C library's reader; closed on
// every path.
#pragma once

#include <mntent.h>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <sys/statfs.h>
#include <utility>
#include <vector>

namespace ylib::fs {

class MountTableSnapshot;

class MountTable {
public:
    MountTable();
    ~MountTable();
    MountTable(const MountTable &) = delete;
    MountTable &operator=(const MountTable &) = delete;

    // The longest line the tables read, its NUL included.
    static constexpr std::size_t kLineBytes = 8192;

    bool IsOpen() const { return fp_ != nullptr || snapshot_ != nullptr; }
    // The next line, "aufs" lines skipped; NULL at the end. The entry and
    // its strings are this table's own until the next call.
    struct mntent *Next();

    // With a snapshot in charge, the places of the lines mounted at dir, in
    // table order, appended to places: a reader that wants a few points
    // goes to their lines instead of walking the whole table. false without
    // a snapshot (throws bad_alloc).
    bool PlacesOf(std::string_view dir, std::vector<std::size_t> &places) const;
    // The line at a place PlacesOf gave, as Next would hand it out; NULL
    // for one Next passes over. It leaves Next where it was.
    struct mntent *LineAt(std::size_t place);

private:
    FILE *fp_ = nullptr;
    const MountTableSnapshot *snapshot_ = nullptr;
    std::size_t at_ = 0;
    struct mntent ent_ {};
    char buf_[kLineBytes];
};

// While one lives on a thread, every MountTable the thread opens reads the
// kernel's table as it was when the snapshot was taken, from memory and
// parsed once: a listing that asks about each of its volumes in turn reads
// and parses the table once. One taken inside another leaves the outer one
// in charge; when the table cannot be read, the tables open the kernel's as
// they would without it.
class MountTableSnapshot {
public:
    MountTableSnapshot();
    ~MountTableSnapshot();
    MountTableSnapshot(const MountTableSnapshot &) = delete;
    MountTableSnapshot &operator=(const MountTableSnapshot &) = delete;

    // The snapshot in charge on this thread; NULL without one.
    static const MountTableSnapshot *Current();

private:
    friend class MountTable;
    friend int StatFs(const char *szPoint, struct statfs &st);
    // One line as the C library's reader gave it (in a line buffer of the
    // tables' size), its strings laid one after another with their NULs.
    struct Line {
        std::string strings;
        std::size_t dir, type, opts; // offsets into strings
        int freq, passno;
    };
    std::vector<Line> lines_;
    // Each line's mount point and place, sorted by point, then place.
    std::vector<std::pair<std::string_view, std::size_t>> byDir_;
    // statfs answers that worked, by mount point.
    mutable std::map<std::string, struct statfs, std::less<>> statfs_;
    bool inCharge_ = false;
};

// statfs(2) of a mount point. While a snapshot is in charge on the thread, a
// point that answered is asked once: a listing measures each file system for
// its sizes and again for its record, and both must tell the same. A failed
// query is made again each time, errno set as by statfs itself.
int StatFs(const char *szPoint, struct statfs &st);

// Mount options that begin with the two letters.
bool OptionsBeginWith(const struct mntent *m, const char *two);

// Bytes of one block of the statfs counts.
unsigned long long BlockSize(const struct statfs &st);

// File-system id of a statfs magic number; -1 for an unknown one.
int FsIdOfMagic(unsigned long magic);

} // namespace ylib::fs
