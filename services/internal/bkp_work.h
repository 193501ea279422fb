// What the backup working helpers share: their log line, the trusted
// "/tmp/backup" folder, and the share working list held under its lock.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>

#include "core/internal/fd.h"
#include "core/internal/temp_file.h"
#include "core/internal/writer_lock.h"
#include "zelk_backup.h"

// "%s:%d " and the text through the backup logger, level 0, module 0.
#define BKP_LOG(fmt, ...) \
    ZELKBackupLog(0, ZELK_BKP_LOG_GENERAL, "%s:%d " fmt, __FILE_NAME__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

namespace ylib::backup {

// "/tmp/backup" as a folder of root's closed to others for writing (0755):
// made when missing, and anything else there (a link, a file, another
// user's folder) set aside and made again. false when it cannot be had.
bool EnsureTmpDir();

// The share working list, opened and exclusively locked for one
// read-modify-write. The section writers replace the file they write by a
// rename, and a lock on a replaced file excludes nobody: so the lock counts
// only once the locked descriptor is still the file at the path (device
// and inode), and every change goes into a private copy that replaces the
// list in one rename as the session's last step, still under the lock.
// Whoever waited on the old file then finds it replaced and locks the new
// one.
class WorkingList {
public:
    WorkingList() = default;
    ~WorkingList();
    WorkingList(const WorkingList &) = delete;
    WorkingList &operator=(const WorkingList &) = delete;

    enum class Opened { Ok, OpenFailed, LockFailed };
    Opened Open();
    // The file that readers and writers of this session use: the private
    // copy once a change began, else the list itself.
    const char *Path() const;
    // Makes the private copy (once); false when it cannot be made.
    bool BeginChange();
    // Puts the copy in place of the list. false when that failed (the list
    // stays as it was).
    bool Commit();
    // Closes and releases the lock; false when the unlock failed.
    bool Close();

private:
    lock::WriterLock writer_;
    UniqueFd fd_;
    ScopedTempFile copy_;
    bool locked_ = false;
};

// Adds this process's line with the mark to the section of every share
// in file (the list or a session's copy). 0; -1 (logged).
int MarkShares(const char *file, YLIBSZLIST *shares, const char *mark);

// True when the key names a process that still exists.
bool MarkOwnerAlive(const char *szPid);

// The pause between two checks of the restore wait (15 seconds).
std::chrono::milliseconds RestoreWaitPause();
void SetRestoreWaitPause(std::chrono::milliseconds pause);

}  // namespace ylib::backup
