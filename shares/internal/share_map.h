// Reading sections of the share map and of the Samba configuration into
// string hashes.
#pragma once

#include "shares/share_db.h"

namespace zelk::share {

inline constexpr const char *kShareMapLine = "\t%s=%s\n";

// A new empty hash; empty with 0x0200 when memory runs out.
SzHash NewSectionHash();

// The pairs of one section into a fresh hash: their number (0 for a section
// that is missing or holds nothing), -1 when the file cannot be read.
int ReadSection(const char *szFile, const char *szSection, SzHash &hash);

}  // namespace zelk::share
