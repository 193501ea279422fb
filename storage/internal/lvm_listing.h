// What the LVM readers share: one listing tool run with separate arguments
// and its output read line by line, and the split of a listing line.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ylib::lvm {

// Runs the tool and hands each line, newline and surrounding blanks cut, to
// `each` (lines of at most maxLine - 1 bytes; longer ones arrive in pieces).
// false when the tool could not be started (pipe or fork failed) or `each`
// returned false.
bool ReadListing(const std::vector<std::string> &argv, std::size_t maxLine,
                 const std::function<bool(const std::string &)> &each);

// The same, and false too when the tool ends with any status but 0, or its
// listing is cut (its last line without an end, or longer than the reader
// keeps): a listing whose tool failed says nothing about what exists, so a
// reader that takes no lines for "none" must not take a failed tool's
// silence, or half its listing, for that.
bool ReadCompleteListing(const std::vector<std::string> &argv, std::size_t maxLine,
                         const std::function<bool(const std::string &)> &each);

// The tokens between any of the delimiters; empty tokens vanish.
std::vector<std::string> Tokens(std::string_view line, std::string_view delims);

// The argv as one text for log lines.
std::string CommandText(const std::vector<std::string> &argv);

// The leading decimal number of a text (a unit letter after it ignored).
long long LeadingNumber(const std::string &text);

} // namespace ylib::lvm
