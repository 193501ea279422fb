// Walking a folder that others can write, by descriptor: every entry is
// reached relative to its open folder, a sub-folder is opened with
// O_DIRECTORY|O_NOFOLLOW and a file with O_NOFOLLOW, and what was opened is
// looked at with fstat on that descriptor. An entry swapped for a link
// while the walk runs is never followed, so nothing outside the tree is
// ever reached, read or changed.
//
// Nor does a walk leave the mount it started on. A bind mount of a folder
// or a file from elsewhere is on the same device as the tree, so the device
// number cannot tell it: every folder and file is asked for its mount id
// (name_to_handle_at, or the descriptor's entry in /proc/self/fdinfo) and
// one of another mount is left alone; where neither answers, its path is
// looked up among the mount points of the kernel's mount table.
#pragma once

#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "core/internal/fd.h"

namespace ylib::tree {

// Deeper than any path the file services allow.
inline constexpr int kMaxDepth = 2048;

// How a folder of the tree is opened relative to its parent.
inline constexpr int kFolderOpen = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The names in the folder open at fd ("." and ".." left out), read whole
// before the caller changes anything in it. false with errno on a failed
// read.
bool EntryNames(int fd, std::vector<std::string> &names);

// Tells whether what is open at a descriptor lies on the mount of the
// folder it was made with.
class MountCheck {
public:
    explicit MountCheck(int rootFd);
    ~MountCheck();
    MountCheck(const MountCheck &) = delete;
    MountCheck &operator=(const MountCheck &) = delete;

    // false when the root itself could not be looked at (errno set).
    bool Valid() const { return valid_; }
    // true for a folder or file (open at fd) of the root's own mount; false
    // for one of another mount or file system, a bind mount of the same
    // one included, and when that cannot be told.
    bool SameMount(int fd) const;

private:
    struct Table;
    bool valid_ = false;
    dev_t dev_ = 0;
    int mountId_ = -1;
    std::unique_ptr<Table> table_;  // the mount points, when ids cannot be had
};

// The folders a walk stands in, from its root down, and the shown path of
// the deepest. Memory grows with the depth: the names are the path's own
// characters once, not a copy of the whole path per level. Only the deepest
// levels keep a descriptor open; a level whose descriptor was given up is
// opened again through ".." of its child on the way back and must be the
// same folder (device and inode), so a deep tree needs no more descriptors
// than a shallow one.
class FolderStack {
public:
    // The walk's root, open at rootFd (the caller's, kept open by it).
    FolderStack(int rootFd, const std::string &shown);
    ~FolderStack();
    FolderStack(const FolderStack &) = delete;
    FolderStack &operator=(const FolderStack &) = delete;

    enum class Entered {
        Yes,
        Gone,         // no folder there now (gone, a link, a file): nothing to walk
        OtherMount,   // a folder of another mount or file system
        TooDeep,      // below kMaxDepth
        Failed,       // it could not be opened (errno)
    };

    bool Valid() const { return check_.Valid(); }
    // 0 at the root.
    int Depth() const { return static_cast<int>(levels_.size()) - 1; }
    int Fd() const;
    const std::string &Path() const { return path_; }
    const MountCheck &Mounts() const { return check_; }

    // Goes into the folder name of the deepest folder.
    Entered Enter(const std::string &name);
    // Back to the parent; false (errno set) when the parent could not be
    // opened again as the folder it was: the tree was moved meanwhile and
    // the walk must end.
    bool Leave();

private:
    struct Level {
        UniqueFd own;  // closed for a level far above the deepest
        int fd;
        dev_t dev;
        ino_t ino;
        std::size_t pathLen;  // the shown path's length at this level
    };
    std::vector<Level> levels_;
    std::string path_;
    MountCheck check_;
};

// What the visitor of a walk is told of each sub-folder: the folder it is
// in (open), its name there, its shown path, and the sub-folder itself,
// opened by the walk.
struct Folder {
    int parentFd;
    std::string_view name;
    const std::string &path;
    int fd;
};

// true: the walk goes into the folder; false: it passes over it.
using FolderVisitor = std::function<bool(const Folder &)>;

// Visits every sub-folder below the folder open at dirFd (shown as shown),
// parents before their contents, never leaving dirFd's mount. A folder
// deeper than kMaxDepth is logged and passed over. false when a folder
// could not be read or opened (the walk still goes on with the others).
bool ForEachFolderAt(int dirFd, const std::string &shown, const FolderVisitor &visit);

// Gives the folder open at dirFd and every folder and regular file below
// it mode, through a descriptor of each. A file with more than one name is
// left alone (its other name may lie outside the tree), and so is anything
// that is neither a folder nor a regular file, or a folder or file of
// another mount. false when some entry could not be reached or changed;
// the walk still changes what it can.
bool ChangeModesAt(int dirFd, const std::string &shown, mode_t mode);

}  // namespace ylib::tree
