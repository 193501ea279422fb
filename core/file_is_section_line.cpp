/*
 * Tells whether a line is a section header, reading at most cbLine bytes, so szLine needs no
 * ending zero.
 */
#include <cstring>

#include "core/internal/conf_line.h"
#include "ylib_file.h"

extern "C" int YLIBCFileIsSectionLine(const char *szLine, int cbLine)
{
    if (szLine == nullptr || cbLine <= 0)
        return 0;
    const std::size_t len = strnlen(szLine, static_cast<std::size_t>(cbLine));
    return ylib::conf::IsSectionHeader({szLine, len}) ? 1 : 0;
}
