// The text of the space map and its history copies, and the folders and
// files it is written to. The text keeps its exact line form (tabs by depth,
// one element per line); only attribute values are escaped, by libxml2's own
// attribute encoder, so that libxml2 reads every value back unchanged.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

#include "core/internal/fd.h"
#include "zelk_space.h"

namespace ylib::spacemap {

enum class MapMode { kMap = 1, kHistory = 2 };

// The whole text of the list. false (logged) when a value of a space, group,
// array or logical volume cannot stand in XML (a control character other
// than tab, LF and CR, or bytes that are not UTF-8).
bool BuildMapText(const SPACE_INFO *spaces, MapMode mode, std::string &text);

// The value as it stands between the double quotes of an attribute. false
// when it cannot be XML.
bool AppendAttributeValue(std::string &out, std::string_view value);

// The folder made a folder of root's with this mode (mkdir, then fchmod
// through its own descriptor; the process's file-creation mask is left as
// it is). Whatever else holds the name (a link, a file, another user's
// folder) is renamed aside first. 0; -1 with errno.
int MakeFolderWithMode(const char *path, mode_t mode);

// "/tmp/space" is, right now, a folder (not a link) of root's that group and
// others cannot write. Once it is, only root can change what is in it or
// take it away, so names inside it can be used by path.
bool SpaceFolderIsOurs();

// A file of the space folders opened for reading: one in /tmp (or below)
// only when it is a regular file of root's that others cannot write, and
// one in "/tmp/space" only while that folder is ours too; a link is never
// followed and a FIFO never waited on. Invalid with errno ENOENT for what
// counts as missing.
UniqueFd OpenForReading(const char *path);

// The target replaced by a new file of this content, written into a mkstemp
// file beside it and renamed over it; on any failure the temporary file is
// gone and the target as it was. 0; -1 (logged).
int ReplaceWithText(const char *target, std::string_view text, mode_t mode);

}  // namespace ylib::spacemap
