// The blocked-address files of the auto-block list, read for their
// conversion to the 44-byte layout.
#pragma once

#include <string>

namespace updt::steps {

enum class MapResult { kRead, kMissing, kFailed };

// How the file's own lock is had: tried 30 times a second apart, as the
// auto-block list's own open does (a reader), or taken only when it is
// free (a writer that holds the file's writer lock already: others may
// read the file, and so hold its lock, but never replace it).
enum class FileLock { kRetried, kIfFree };

// Opens the file with the auto-block list's own open and the flock
// operation, and copies its bytes. A link, a FIFO or a file that another
// user owns or may write (the file can lie in /tmp) counts as missing. On
// kRead the descriptor stays open (and locked unless kIfFree found the
// lock taken) in fd, closed by the caller with AutoBlockIFileClose.
MapResult ReadAddressFile(const char *path, int lockOp, int &fd, std::string &bytes,
                          FileLock lock = FileLock::kRetried);

}  // namespace updt::steps
