#include "core/internal/list_db_key.h"

#include <cstring>
#include <vector>

#include "core/internal/log.h"
#include "ylib_unicode.h"

namespace ylib::listdb {

std::optional<std::string> key_of(const char *szName, bool prefix)
{
    const size_t len = std::strlen(szName);
    std::vector<char> upper(len + 1, '\0');
    const int r = YLIBCUnicodeUTF8StrUpper(szName, upper.data(), static_cast<int>(upper.size()));
    if (r < 0)
        return std::nullopt;
    if (static_cast<size_t>(r) > len) {
        // The upper-case form is longer than the name (a sharp s, say).
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return std::nullopt;
    }
    std::string key = prefix ? "#" : "";
    key.append(upper.data(), static_cast<size_t>(r));
    return key;  // its c_str() zero is part of the key
}

}  // namespace ylib::listdb
