#include <cstring>
#include <string>

#include "core/internal/conf_line.h"
#include "core/internal/log.h"
#include "ylib_file.h"

extern "C" int YLIBCFileLineKeyMatch(char *szLine, const char *szKey)
{
    if (szLine == nullptr || szKey == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    std::string scratch;
    ylib::conf::KeyLine kl;
    const bool match = ylib::conf::KeyMatches(szLine, szKey, scratch, &kl);
    // Callers know this test cuts the line after its key, as a split at "="
    // does; they pass a copy when they still need the whole line.
    if (match && kl.hasValue)
        szLine[kl.fieldEnd] = '\0';
    return match ? 1 : 0;
}
