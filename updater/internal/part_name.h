// Partition names as the flash stage compares them: ignoring ASCII case,
// and for FIS entries within the 16 bytes of the name field, which a name
// of 16 characters fills without a terminator.
#pragma once

#include <cstddef>
#include <string>

#include "zelk_mtd.h"

namespace updt {

bool PartNameEquals(const char *a, const char *b);
bool FisEntryNameIs(const FISENTRY &entry, const char *szName);
// Characters of the entry's name (at most 16), for "%.*s".
int FisEntryNameLength(const FISENTRY &entry);
// The entry's name as a string (at most 16 characters).
std::string FisEntryName(const FISENTRY &entry);

} // namespace updt
