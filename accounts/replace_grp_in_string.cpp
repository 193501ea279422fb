#include <cstdlib>
#include <cstring>
#include <string>

#include "core/internal/log.h"
#include "shares/share_lists.h"
#include "zelk_group.h"

namespace {

// "@" and a stored group name (at most 128 bytes, as the group keys).
constexpr size_t kGroupEntryNameMax = 128;

}  // namespace

extern "C" int ReplaceGrpInString(char *szList, char **pszResult, const char *szOldGrp,
                                  const char *szNewGrp)
{
    if (szList == nullptr || pszResult == nullptr || *pszResult != nullptr ||
        szOldGrp == nullptr || szNewGrp == nullptr ||
        std::strlen(szOldGrp) > kGroupEntryNameMax || std::strlen(szNewGrp) > kGroupEntryNameMax) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Whole entries only, every one of them: "@sales" never touches
    // "@salesx", "bob@sales" or "@staff@sales".
    const auto renamed = zelk::share::ReplaceListEntries(szList, std::string("@") + szOldGrp,
                                                         std::string("@") + szNewGrp);
    if (!renamed) {
        *pszResult = szList;
        return 0;
    }
    char *out = static_cast<char *>(std::malloc(renamed->size() + 1));
    if (out == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    std::memcpy(out, renamed->c_str(), renamed->size() + 1);
    *pszResult = out;
    return 1;
}
