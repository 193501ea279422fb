// Making what the update wrote durable before it reports success: the
// backup of the flash before the first erase, the archive, the packages
// and the migration copies before "Congratulation".
#pragma once

#include <string>

namespace updt {

// fsync of one file or folder; false (logged on behalf of szOp) when it fails.
bool SyncPath(const char *szOp, const std::string &path);

// syncfs of the file system that holds the path (a moved folder is synced
// whole that way); false (logged on behalf of szOp) when it fails.
bool SyncFileSystemOf(const char *szOp, const std::string &path);

} // namespace updt
