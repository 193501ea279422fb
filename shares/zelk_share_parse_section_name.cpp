/*
 * Takes the section name out of a line such as "[photo]" and copies it to the caller's buffer.
 */
#include <cstring>

#include "core/internal/log.h"
#include "shares/internal/share_text.h"
#include "zelk_share.h"

int ZELKShareParseSectionName(const char *szLine, char *szName, int cbName)
{
    if (szLine == nullptr || szName == nullptr || cbName <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const char *open = std::strchr(szLine, '[');
    const char *begin = open != nullptr ? open + 1 : szLine;
    // The last bracket ends the name, so "[a]b]" gives "a]b"; without a closing one the rest of
    // the line is taken.
    const char *close = std::strrchr(begin, ']');
    const std::size_t len = close != nullptr ? static_cast<std::size_t>(close - begin) : std::strlen(begin);
    return zelk::share_text::PutSpan(begin, len, szName, cbName) ? 0 : -1;
}
