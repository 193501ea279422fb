// Writing a hash as a section of a configuration file.
#pragma once

#include <cstdio>

#include "ylib_hash.h"

namespace ylib::conf {

// Checks what a section writer is about to write: the name (when given), the
// pairs of the hash (when given) and the format (NULL: "%s=%s\n"), which must
// hold "%s", "=", "%s" and a newline in that order and fill as a key line.
// 0 or YLIB_ERR_BAD_PARAM.
int CheckSectionText(const char *name, const YLIBSZHASH *hash, const char *format);

// Writes "[name]\n" when a name is given and one formatted line per pair in
// bucket order. skipCommentKeys leaves out pairs whose key begins with "#" or
// ";": they were read from comment lines of a section that is being
// rewritten, and those comment lines are copied as they stand.
// 0 or YLIB_ERR_WRITE. The text must have passed CheckSectionText.
int WriteSection(FILE *out, const char *name, const YLIBSZHASH *hash, const char *format,
                 bool skipCommentKeys);

}  // namespace ylib::conf
