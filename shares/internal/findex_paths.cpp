#include "shares/internal/findex_paths.h"

#include <cstring>

#include "shares/share_db.h"
#include "zelk_ea.h"
#include "zelk_share.h"

namespace zelk::findex {

std::optional<std::string> SideFileOfPath(const char *szSharePath, const char *szSuffix)
{
    char szPath[4096];
    if (EAPath(0, szSharePath, szSuffix, szPath, sizeof szPath) != 0)
        return std::nullopt;
    return std::string(szPath);
}

int ShareSideFilePath(const char *szName, const char *szSuffix, char *szOut, int cbOut)
{
    PZELKSHARE share = nullptr;
    if (ZELKShareGet(szName, &share) != 0) {
        ZELKShareFree(share);
        return -1;
    }
    const zelk::share::ShareBlock owner(share);
    if (EAPath(0, share->szPath, szSuffix, szOut, static_cast<size_t>(cbOut)) != 0)
        return -1;
    return static_cast<int>(std::strlen(szOut));
}

} // namespace zelk::findex
