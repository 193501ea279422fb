// The record key of a stored string list: "#" (when asked) and the name
// upper-cased as UTF-8, with its terminating zero.
#pragma once

#include <optional>
#include <string>

namespace ylib::listdb {

// nullopt (error state set) when the name cannot be upper-cased into a
// buffer of its own length, as the stored keys always were.
std::optional<std::string> key_of(const char *szName, bool prefix);

}  // namespace ylib::listdb
