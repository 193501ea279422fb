// The blocked-address files of the auto-block list, read for their
// conversion to the 44-byte layout.
#pragma once

#include <string>

namespace updt::steps {

enum class MapResult { kRead, kMissing, kFailed };

// Opens the file with the auto-block list's own open and the flock
// operation, and copies its bytes. A link, a FIFO or a file that another
// user owns or may write (the file can lie in /tmp) counts as missing. On
// kRead the descriptor stays open and locked in fd (closed by the caller
// with AutoBlockIFileClose).
MapResult ReadAddressFile(const char *path, int lockOp, int &fd, std::string &bytes);

}  // namespace updt::steps
