/*
 * Turns a table of fixed-size name slots into strings, one for each slot, empty slots included.
 */
#include "updater/internal/patch_files.h"

#include <cstring>

#include "updt_archive.h"

namespace updt {

std::vector<std::string> PatchFileNames(int nFiles, const char *szNames)
{
    std::vector<std::string> names;
    if (szNames == nullptr) return names;
    for (int i = 0; i < nFiles; ++i) {
        const char *slot = szNames + static_cast<std::size_t>(i) * UPDT_PATCH_FILE_SLOT;
        // The bounded length keeps a name that fills its slot from running into the next one.
        names.emplace_back(slot, strnlen(slot, UPDT_PATCH_FILE_SLOT));
    }
    return names;
}

} // namespace updt
