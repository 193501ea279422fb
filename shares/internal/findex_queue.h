// The file-index queue of a share: which paths the daemon indexes, the
// share-relative text of a path, and the locked append of one request line
// that the daemon and every other process of the library share.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelk::findex {

// A path of an internal volume ("/volume<N>/" and something after it) that
// names none of the index's own files or the side-data folders.
bool IndexablePath(std::string_view path);

// true when the path lies in the share's recycle bin: after the share's path
// and one "/" comes "#recycle", then "/" or the end.
bool InShareRecycle(std::string_view path, std::string_view sharePath);

// The caller's path made absolute and resolved when it can be (a removed
// file keeps the path as built); nullopt when the current folder is not
// known.
std::optional<std::string> AbsolutePath(const char *szPath);

// Appends one line to the queue: reached through the share's side folder
// by descriptor (see OpenIndexFolder), created 0777 (before the umask) when
// it is missing, a planted entry at its name set aside, locked, written
// with one synchronous write. A creation or open that fails for a reason
// that may pass (EEXIST, EACCES, a missing folder) is retried after a
// second, 16 tries in all. With reindex, nothing is written when the queue
// or its ".tmp" companion already asks for a full re-index. true when the
// line was written (or was already asked for); false with the error state
// set.
bool AppendLine(const std::string &queuePath, std::string_view line, bool reindex);

} // namespace zelk::findex
