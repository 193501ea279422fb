/*
 * Removes a section through YLIBCFileModifySection.
 */
#include "ylib_file.h"

extern "C" int YLIBCFileRemoveSection(const char *szFile, const char *szSection)
{
    // Flags of 0 mean that nothing is written in its place; the section's comment lines stay.
    return YLIBCFileModifySection(szFile, szSection, nullptr, nullptr, 0, nullptr);
}
