// Removing a folder with everything in it, walking by descriptor: every
// entry is removed relative to its open folder and a sub-folder is opened
// without following a link, so an entry swapped for a link during the walk
// is removed as a link and what it points to is never reached. The walk
// never goes into a folder of another mount, a bind mount of the same file
// system included: what is mounted in the tree stays whole, and so the
// tree cannot go.
//
// Every removal of a tree whose content others may have shaped (a share, a
// volume's folders, an index) goes through here, and every walk of one
// through tree_walk.h. What stays outside them, and why:
// - a run of rm where the removal must outlive the caller: a deleted
//   share's data in "@tmp", removed after the call has answered by rm
//   started detached (shares/share_delete.cpp);
// - rm of "/dev/vgN" and its nodes (storage/lvm_remove_dev.cpp,
//   lvm_vg_remove.cpp, space_pool_lv_force_remove.cpp): device nodes on
//   the kernel's own /dev, which nobody else shapes, removed as the volume
//   tools do;
// - rm of the updater's own trees, laid out by the patch it unpacked or by
//   itself (updater/updt_move_upgrade_files.cpp, updt_remove_upgrade_files.cpp,
//   updt_reset_folder.cpp, updater/internal/flash_io.cpp);
// - nftw where a size must count across mounts: ZELKFSGetFullDirSize adds
//   what is mounted below the folder, which a walk here never enters
//   (core/zelk_fs_get_full_dir_size.cpp);
// - nftw over the system's own root-only settings folders, which only the
//   firmware writes (updater/steps/update_apache_alt_port_conf.cpp).
#pragma once

#include <functional>
#include <string>

namespace ylib::tree {

// What could not be done to one entry (for the caller's log line).
enum class Failure {
    List,         // the folder could not be read
    OpenFolder,   // a sub-folder could not be opened
    RemoveFolder, // an emptied sub-folder could not be removed
    Unlink,       // an entry could not be removed
    TooDeep,      // deeper than the walk goes
    OtherMount,   // a folder of another mount (a bind mount too): left as it is
};

struct Options {
    // true: the walk ends at the first failure; false: it goes on with the
    // other entries and still reports the failure.
    bool stopAtFirst = true;
    // Told of each failure with the entry's path (shown + "/" + name ...);
    // errno is the failed call's.
    std::function<void(Failure, const std::string &path)> onFailure;
};

// Empties the folder open at dirFd, shown as shown in reports. Its names are
// read before anything is removed. true when every entry went (an entry
// that is gone already counts as removed).
bool EmptyFolderAt(int dirFd, const std::string &shown, const Options &options = {});

// Removes what stands at path (its last component never followed): a file
// or a link as it is, a folder with everything in it, walked by
// descriptor; what can go goes, even past an entry that cannot. A folder
// that is a mount point of its own (not on its parent's mount) is left
// whole. true when nothing stands there afterwards.
bool RemoveTree(const char *path);

}  // namespace ylib::tree
