// An old firmware's configuration tree for the migration-step tests: files
// kept under a data folder ("root/" mirrors the absolute paths, "modes"
// lists the files that are not 0644 root:root as "mode uid gid path",
// "links" the symbolic links as "target path"),
// copied into the throw-away root with a version file of the old build,
// upgraded through the real updater for the four start-up events, and
// compared with an expected tree of the same form.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace ylib_testing::old_tree {

// The version file the upgrade is handed.
inline constexpr const char *kVersionFile = "/tmp/VERSION.old";

// Copies the tree into "/" (parents made as needed), makes its links and
// writes the version file with the build number.
void load(const std::string &treeDir, unsigned build);

// Runs the program ("updater -c EVENT -p kVersionFile") for before_network_start,
// before_space_assemble, before_qlamd_start and before_service_start in
// this order; their exit statuses.
std::vector<int> upgrade(const std::string &updater);

// The files that differ from the expected tree (content, owner or mode),
// each with what differs: every file of the loaded tree and of the expected
// tree is looked at (a loaded file the expected tree lacks must be gone; a
// link of the expected tree must be that link, to that target),
// and every file found under one of the owned folders (folders only the
// tree fills) must be one of them. Empty when the trees are the same.
std::vector<std::string> differences(const std::string &loadedDir, const std::string &expectedDir,
                                     const std::vector<std::string> &ownedFolders);

// Owner, mode and content (or link target) of every path the loaded and
// the expected tree name and of every file under the owned folders, as one
// text: two runs that leave the same text left the same files, stamps and
// drawn values included.
std::string snapshot(const std::string &loadedDir, const std::string &expectedDir,
                     const std::vector<std::string> &ownedFolders);

// Every folder, file and link below the folders (themselves included),
// by path: kind, owner, mode and content or link target. What a whole
// upgrade may have touched, for comparing two runs and for setting the
// folders back before the next.
struct Entry {
    char kind = 'f';  // 'd' folder, 'f' file, 'l' link
    unsigned mode = 0;
    unsigned uid = 0, gid = 0;
    std::string body;  // content or link target
    bool operator==(const Entry &) const = default;
};
using State = std::map<std::string, Entry>;
State state(const std::vector<std::string> &folders);

// Makes the folders hold the state again: what is not in it goes, what
// differs is written back.
void restore(const State &saved, const std::vector<std::string> &folders);

// The same from what the folders hold now, as state() read them after
// their last change: they are not read again.
void restore(const State &saved, const State &now);

// The paths whose entries differ, each with both entries (content cut
// short), one per line; empty when the states are the same.
std::string stateDifferences(const State &want, const State &got);

}  // namespace ylib_testing::old_tree
