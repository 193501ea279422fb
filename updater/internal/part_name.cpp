/*
 * Compares partition names without regard to case and bounds each read of a FIS name by its field,
 * which may lack a terminator.
 */
#include "updater/internal/part_name.h"

#include <cstring>
#include <strings.h>

namespace updt {

bool PartNameEquals(const char *a, const char *b)
{
    return a != nullptr && b != nullptr && ::strcasecmp(a, b) == 0;
}

int FisEntryNameLength(const FISENTRY &entry)
{
    return static_cast<int>(::strnlen(entry.name, ZELK_FIS_NAME_SIZE));
}

std::string FisEntryName(const FISENTRY &entry)
{
    return std::string(entry.name, static_cast<size_t>(FisEntryNameLength(entry)));
}

bool FisEntryNameIs(const FISENTRY &entry, const char *szName)
{
    size_t n = static_cast<size_t>(FisEntryNameLength(entry));
    // The lengths must agree first: only n characters are compared, so "zImage2" would otherwise
    // match an entry named "zImage".
    return szName != nullptr && std::strlen(szName) == n && ::strncasecmp(szName, entry.name, n) == 0;
}

} // namespace updt
