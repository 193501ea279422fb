/*
 * Derives the encrypted folder's path from the share's path by wrapping the last component in "@":
 * "/volume1/photo" gives "/volume1/@photo@". The result is written into the request itself.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "core/internal/log.h"
#include "zelk_share.h"

extern "C" int ZELKShareEncryptionPathGet(PZELKSHAREENC pReq)
{
    if (pReq == nullptr || pReq->pShare == nullptr || pReq->pShare->szPath == nullptr)
        return -1;
    // A path already in the request is kept as it is, so a second call changes nothing.
    if (pReq->szEncPath[0] != '\0')
        return 0;
    const std::string path = pReq->pShare->szPath;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        YLOG_ERR("[%s] path error", path.c_str());
        return -1;
    }
    const std::string parent = path.substr(0, slash);
    const std::string last = path.substr(slash + 1);
    // snprintf returns the length it needed, which is how a cut result is noticed below.
    const int n = std::snprintf(pReq->szEncPath, sizeof pReq->szEncPath, "%s/@%s@", parent.c_str(),
                                last.c_str());
    // A lower folder that does not fit is no lower folder: never a cut one.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof pReq->szEncPath) {
        pReq->szEncPath[0] = '\0';
        YLOG_ERR("[%s] path error", path.c_str());
        return -1;
    }
    return 0;
}
