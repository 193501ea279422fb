// Lists of users and groups as the file service reads them from its
// configuration ("valid users", "read list", "admin users" and the like):
// entries are separated by blanks, tabs, commas or semicolons, and a double
// quote anywhere in an entry makes what follows, up to the next quote, part
// of the entry. "@sales team" unquoted is the two entries "@sales" and
// "team". Every reader and writer of such a list goes through here, so what
// the system writes is what the file service reads and the other way round.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ylib::smb {

// The entries of a list value as the file service splits it: quotes are
// taken out, empty entries do not exist.
std::vector<std::string> SplitList(std::string_view value);

// The entries of a comma-separated list as the system stores it (no
// quoting, entries never hold a comma); empty entries are left out.
std::vector<std::string> SplitStoredList(std::string_view list);

// A list value that the file service reads back as exactly these entries,
// joined by ",": an entry holding a separator is written in double quotes.
// An entry holding a double quote has no written form and is left out, as
// are empty entries; dropped (when given) counts what was left out. The
// value never both begins and ends with a quote, which the configuration
// readers would take for quotes around the whole value.
std::string FormatList(const std::vector<std::string> &entries, std::size_t *dropped = nullptr);

}  // namespace ylib::smb
