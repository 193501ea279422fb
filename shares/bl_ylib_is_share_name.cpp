#include <cstring>

#include "core/internal/error_keep.h"
#include "ylib_unicode.h"
#include "zelk_share.h"

namespace {

bool ShareNameByteAllowed(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c == ' ' || c >= 0x80;
}

} // namespace

int BlYLIBIsShareName(const char *szName)
{
    if (szName == nullptr || szName[0] == '\0')
        return 0;
    // The share's folder is named after it: "." and ".." would be the
    // volume or its parent.
    if (std::strcmp(szName, ".") == 0 || std::strcmp(szName, "..") == 0)
        return 0;
    const std::size_t len = std::strlen(szName);
    if (szName[0] == ' ' || szName[0] == '-' || szName[len - 1] == ' ')
        return 0;
    for (std::size_t i = 0; i < len; ++i)
        if (!ShareNameByteAllowed(static_cast<unsigned char>(szName[i])))
            return 0;
    // The counter refuses text that is not UTF-8 (such a name is refused
    // too); whatever it records is not this test's business.
    ylib::ErrorStateKeeper keep;
    const int chars = YLIBCUnicodeUTF8StrCountChar(szName);
    return chars >= 1 && chars <= ZELK_SHARE_NAME_MAX_CHARS ? 1 : 0;
}
