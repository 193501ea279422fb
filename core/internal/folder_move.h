// Moving a folder to a new name without ever landing on or in an entry that
// is already there: a plain rename(2) would put the folder over an empty
// folder of that name, and "mv" would nest it inside one. Folders enter and
// leave folders that others can write ("@tmp" of a volume) only this way.
#pragma once

#include <string>

namespace ylib {

// from (relative to fromDir, or a path with AT_FDCWD) to to (likewise):
// the no-replace rename (RenameNoReplaceAt, core/internal/kernel_calls.h).
// Across file systems it fails (EXDEV):
// it never copies. 0; -1 with errno set (EEXIST when to is taken).
int MoveFolderNoReplaceAt(int fromDir, const std::string &from, int toDir,
                          const std::string &to);

// The same for two paths, and across file systems "/bin/mv -T" once the new
// name is found free; then the old name must be gone and the new one there.
// 0; -1 (logged "cmd failed:...").
int MoveFolderNoReplace(const std::string &from, const std::string &to);

}  // namespace ylib
