// What a test asks of a path after the code ran. Two readings, each with
// its own name: the entry itself (a link is a link, even one leading
// nowhere), or what the path leads to once links are followed.
#pragma once

#include <string>

namespace ylib_testing {

// An entry of that name is there; a link counts, wherever it leads.
bool exists(const std::string &path);
// The path leads to something: links are followed, a dangling one is not.
bool targetExists(const std::string &path);

}  // namespace ylib_testing
