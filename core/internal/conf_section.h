// Writing a hash as a section of a configuration file.
#pragma once

#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "core/internal/conf_rewrite.h"
#include "ylib_hash.h"

namespace ylib::conf {

// Checks what a section writer is about to write: the name (when given), the
// pairs of the hash (when given) and the format (NULL: "%s=%s\n"), which must
// hold "%s", "=", "%s" and a newline in that order and fill as a key line.
// 0 or YLIB_ERR_BAD_PARAM.
int CheckSectionText(const char *name, const YLIBSZHASH *hash, const char *format);

// Writes "[name]\n" when a name is given and one formatted line per pair in
// bucket order, but for the keys in leaveOut (when given).
// 0 or YLIB_ERR_WRITE. The text must have passed CheckSectionText.
int WriteSection(FILE *out, const char *name, const YLIBSZHASH *hash, const char *format,
                 const std::set<std::string> *leaveOut);

// The keys that the comment lines of the section give as pairs, as
// YLIBCFileGetSection reads them (first block of the section only). A
// rewrite of the section copies those lines as they stand, so it leaves
// these keys out of the pairs it writes: read and written back, a section
// keeps each comment once. Any other key that begins with "#" or ";" (from
// an indented line, or the caller's own) is written as a pair. The stream is
// rewound afterwards. 0 or YLIB_ERR_READ.
int SectionCommentKeys(Source &src, std::string_view section, std::set<std::string> &keys);

}  // namespace ylib::conf
