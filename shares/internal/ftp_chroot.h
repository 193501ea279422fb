// What the chroot-list operations share: which lines are names, and the
// rewrite of the list through a temporary file beside it.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "ylib_list.h"

namespace ylib::ftp {

// The line without its line end; false for comment and empty lines, which
// are not names and are not kept.
bool ChrootName(const char *szLine, std::string &name);

// true when no name of the list could break the one-name-a-line form.
bool NamesFitLines(const YLIBSZLIST *pslNames);

// Rewrites the open chroot list: each kept name for which keep() says so,
// then the names of pslAppend (may be NULL), into a mkstemp file that gets
// the old file's owner and mode and is renamed over the list. 0, or -1 with
// 0x2700, 0x0900, 0x0B00 or 0x2800 set; on failure the old list stays.
int RewriteChroot(FILE *fpOld, const std::function<bool(const std::string &)> &keep,
                  const YLIBSZLIST *pslAppend);

} // namespace ylib::ftp
