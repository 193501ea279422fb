// The file-index side files of a share's folder: the queue and the database
// are side files of mode 0 of the share's path.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "core/internal/fd.h"

namespace zelk::findex {

// The share's side file with this suffix into the caller's buffer: its
// length, or -1 with the error state set (the look-up's, or the path
// builder's).
int ShareSideFilePath(const char *szName, const char *szSuffix, char *szOut, int cbOut);

// The same for a share path already at hand; nullopt with the error state set.
std::optional<std::string> SideFileOfPath(const char *szSharePath, const char *szSuffix);

// The side folder that holds a share's index files ("<dir>/@eaDir/<name>"),
// reached from "/" one component at a time, each opened
// O_NOFOLLOW|O_DIRECTORY and checked on its descriptor: every folder below
// the volume's must be one of ours. "@eaDir" and the folder in it are open
// to everyone (no sticky bit), so whatever stands there that is not a
// folder of ours (a link, a file, another user's folder) is set aside and
// made again, and so is every side folder below it; with make, a missing
// one is made too, 0777 as every side folder is (a new "@eaDir" gets its
// ACL). Invalid with errno (ENOENT: missing and not made) otherwise;
// nothing is ever followed.
ylib::UniqueFd OpenIndexFolder(std::string_view folder, bool make);

// An index file (queue, its companion, database) that the library may use:
// a regular file owned by root or by this process's user. Its mode stays
// the one the daemon's users need.
bool IndexFileOurs(const struct stat &st);

// The folder and the last component of a side-file path.
std::string_view FolderOf(std::string_view path);
std::string_view NameOf(std::string_view path);

} // namespace zelk::findex
