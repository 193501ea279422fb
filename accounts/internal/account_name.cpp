#include "accounts/internal/account_name.h"

#include <cstring>

#include "core/internal/error_keep.h"
#include "ylib_unicode.h"

namespace zelk::user {

bool IsValidAccountName(const char *szName, int maxChars)
{
    if (szName == nullptr || szName[0] == '\0')
        return false;
    if (std::strcmp(szName, ".") == 0 || std::strcmp(szName, "..") == 0)
        return false;
    // A name that is no UTF-8 cannot be upper-cased into its key nor
    // compared, and the file services would read it otherwise than stored.
    ylib::ErrorStateKeeper keep;
    const int chars = YLIBCUnicodeUTF8StrCountChar(szName);
    if (chars < 1 || chars > maxChars)
        return false;
    const size_t len = std::strlen(szName);
    if (szName[0] == ' ' || szName[0] == '-' || szName[len - 1] == ' ')
        return false;
    for (size_t i = 0; i < len; ++i) {
        const auto c = static_cast<unsigned char>(szName[i]);
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == ' ' || c == '.' || c == '-' || c == '_' || c >= 0x80;
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace zelk::user
