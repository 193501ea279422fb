/*
 * Tells with 1 or 0 whether a line names the given section, or returns -1 for a null argument.
 */
#include <cstring>

#include "core/internal/conf_line.h"
#include "core/internal/log.h"
#include "ylib_file.h"

extern "C" int YLIBCFileMatchSection(const char *szLine, int cbLine, const char *szName)
{
    if (szLine == nullptr || szName == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // A cbLine of zero or less counts as an empty line, not as an error.
    const std::size_t len = cbLine <= 0 ? 0 : strnlen(szLine, static_cast<std::size_t>(cbLine));
    return ylib::conf::NamesSection({szLine, len}, szName) ? 1 : 0;
}
