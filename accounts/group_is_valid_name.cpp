#include <cstring>

#include "core/internal/error_keep.h"
#include "ylib_unicode.h"
#include "zelk_group.h"

extern "C" int BlZELKGroupIsValidName(const char *szName)
{
    if (szName == nullptr || szName[0] == '\0')
        return 0;
    // "." and ".." name folders, not groups: every path built from a
    // group name would leave its base folder.
    if (std::strcmp(szName, ".") == 0 || std::strcmp(szName, "..") == 0)
        return 0;
    // A yes/no answer: the count's error on a name that is no UTF-8 is not
    // the caller's.
    ylib::ErrorStateKeeper keep;
    const int chars = YLIBCUnicodeUTF8StrCountChar(szName);
    if (chars < 0 || chars > 15)
        return 0;
    const size_t len = std::strlen(szName);
    if (szName[0] == ' ' || szName[0] == '-' || szName[len - 1] == ' ')
        return 0;
    for (size_t i = 0; i < len; ++i) {
        const auto c = static_cast<unsigned char>(szName[i]);
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == ' ' ||
                        c >= 0x80;
        if (!ok)
            return 0;
    }
    return 1;
}
