/*
 * Replaces renamed users in a comma-separated list. Each non-empty item is upper-cased and looked
 * up in pMap, whose keys must therefore be upper case. The result is 1 with new text in *pszOut, 0
 * when no item matched, or -1 on a failure.
 */
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "ylib_string.h"
#include "zelk_user.h"

extern "C" int ZELKUserModifyListConfig(const char *szList, char **pszOut, size_t *pcbOut,
                                        const YLIBSZHASH *pMap)
{
    namespace zu = zelk::user;
    if (szList == nullptr || pszOut == nullptr || pcbOut == nullptr || pMap == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Empty items are kept while nothing is renamed: an unchanged list is
    // handed back as it is.
    std::vector<std::string> items;
    bool changed = false;
    for (std::string_view part : zu::SplitAt(szList, ',')) {
        std::string item(part);
        if (!item.empty()) {
            const auto upper = zu::UpperKey(item.c_str(), 493);
            if (!upper) {
                YLOG_ERR("YLIBCUnicodeUTF8StrUpper failed [%s]", item.c_str());
                return -1;
            }
            if (const char *renamed = YLIBCSzHashGetValue(pMap, upper->c_str())) {
                item = renamed;
                changed = true;
            }
        }
        items.push_back(std::move(item));
    }
    // Here *pszOut is szList itself, not a copy: the caller must not free it as its own.
    if (!changed) {
        *pszOut = const_cast<char *>(szList);
        *pcbOut = std::strlen(szList) + 1;
        return 0;
    }
    // After a rename empty items are dropped: with BOB mapped to rob, "bob,,amy" becomes
    // "rob,amy".
    std::string joined;
    for (const auto &item : items) {
        if (item.empty())
            continue;
        if (!joined.empty())
            joined += ',';
        joined += item;
    }
    // The caller's block is offered for reuse, so *pszOut must be null or a heap block described
    // by *pcbOut, not the borrowed list of an earlier 0.
    void *buf = *pszOut;
    if (YLIBCCheckAndRealloc(&buf, pcbOut, joined.size() + 1) != 0) {
        YLOG_ERR("YLIBCCheckAndRealloc() failed. zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    *pszOut = static_cast<char *>(buf);
    std::memcpy(*pszOut, joined.c_str(), joined.size() + 1);
    return 1;
}
