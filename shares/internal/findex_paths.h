// The file-index side files of a share's folder: the queue and the database
// are side files of mode 0 of the share's path.
#pragma once

#include <optional>
#include <string>

namespace zelk::findex {

// The share's side file with this suffix into the caller's buffer: its
// length, or -1 with the error state set (the look-up's, or the path
// builder's).
int ShareSideFilePath(const char *szName, const char *szSuffix, char *szOut, int cbOut);

// The same for a share path already at hand; nullopt with the error state set.
std::optional<std::string> SideFileOfPath(const char *szSharePath, const char *szSuffix);

} // namespace zelk::findex
