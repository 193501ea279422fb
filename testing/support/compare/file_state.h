// What a test asks of a path after the code ran: whether something is
// there, and with which permission bits. Two readings, each with its own
// name: the entry itself (a link is a link, even one leading nowhere), or
// what the path leads to once links are followed.
#pragma once

#include <string>
#include <sys/types.h>

namespace ylib_testing {

// An entry of that name is there; a link counts, wherever it leads.
bool exists(const std::string &path);
// The path leads to something: links are followed, a dangling one is not.
bool targetExists(const std::string &path);

// The entry is a folder itself (not a link to one).
bool isFolder(const std::string &path);

// The permission bits (07777) of the entry itself; 0 when nothing is there,
// so a test that expects a mode fails on a missing entry too.
mode_t modeOf(const std::string &path);
// The same of what the path leads to, links followed.
mode_t targetModeOf(const std::string &path);

}  // namespace ylib_testing
