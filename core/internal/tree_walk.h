// Walking a folder that others can write, by descriptor: every entry is
// reached relative to its open folder, a sub-folder is opened with
// O_DIRECTORY|O_NOFOLLOW and a file with O_NOFOLLOW, and what was opened is
// looked at with fstat on that descriptor. An entry swapped for a link
// while the walk runs is never followed, so nothing outside the tree is
// ever reached, read or changed.
#pragma once

#include <fcntl.h>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace ylib::tree {

// Deeper than any path the file services allow; each level holds one
// descriptor.
inline constexpr int kMaxDepth = 2048;

// How a folder of the tree is opened relative to its parent.
inline constexpr int kFolderOpen = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The names in the folder open at fd ("." and ".." left out), read whole
// before the caller changes anything in it. false with errno on a failed
// read.
bool EntryNames(int fd, std::vector<std::string> &names);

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
// parents before their contents, never leaving dirFd's file system.
// false when a folder could not be read or opened (the walk still goes on
// with the others) or the tree is deeper than kMaxDepth.
bool ForEachFolderAt(int dirFd, const std::string &shown, const FolderVisitor &visit);

// Gives the folder open at dirFd and every folder and regular file below
// it mode, through a descriptor of each. A file with more than one name is
// left alone (its other name may lie outside the tree), and so is anything
// that is neither a folder nor a regular file, or a folder on another
// file system. false when some entry could not be reached or changed; the walk
// still changes what it can.
bool ChangeModesAt(int dirFd, const std::string &shown, mode_t mode);

}  // namespace ylib::tree
