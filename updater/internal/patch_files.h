// The system patch file names as the library hands them over: a count and
// fixed-size slots, one name per slot.
#pragma once

#include <string>
#include <vector>

namespace updt {

// The names of nFiles slots of UPDT_PATCH_FILE_SLOT bytes (a name that
// fills its slot ends there); none for a NULL table or a count below 1.
std::vector<std::string> PatchFileNames(int nFiles, const char *szNames);

} // namespace updt
