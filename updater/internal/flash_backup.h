// The backup folder of the flash as the backup, the roll-back and the run
// sequence share it. A backup counts only once it is complete: it is
// written into "b@ckup.tmp", every file and the folder are synced, and only
// then is it renamed to "b@ckup". So a "b@ckup" folder always holds a whole
// copy of the old flash, and a run that finds one left by an earlier run
// (killed, or kept by a failed roll-back) uses it as its own backup instead
// of copying a flash that may already be half rewritten.
#pragma once

#include <string>
#include <vector>

#include "zelk_mtd.h"

namespace updt {

// "<backup folder>.tmp": where a backup is built before it counts.
std::string BackupBuildDir(const std::string &backupDir);

// The backup file of one FIS entry: "<backup folder>/mtd_<name>".
std::string BackupFileOf(const std::string &backupDir, const FISENTRY &entry);

// Whether a backup folder is there at all (a folder, not a link).
bool BackupDirExists(const std::string &backupDir);

// The old FIS directory as the backup holds it (the copy of the partition
// that holds the directory, whose entry `liveEntries` names), with a backup
// file for each of its entries. False (logged) when the folder lacks any of
// it: then it is no backup this run may use.
bool LoadBackedUpDirectory(const std::string &backupDir, const FISENTRY *pLiveEntries,
                           int nLiveEntries, std::vector<FISENTRY> &oldEntries);

// Whether the device holds exactly the bytes of the file (same length, same
// contents); a read that fails counts as a difference.
bool HoldsSameBytes(const std::string &file, const std::string &device);

} // namespace updt
