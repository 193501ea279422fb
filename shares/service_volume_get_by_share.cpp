/*
 * Finds the volume of a share by cutting the last part off the share's path: "/volume1/photo"
 * gives "/volume1". The answer is 1 with the volume copied out, 0 when the share does not exist,
 * and -1 for other failures.
 */
#include "zelk_service.h"

#include <memory>
#include <new>
#include <string_view>

#include "core/internal/log.h"
#include "shares/internal/service_place.h"
#include "zelk_share.h"

namespace {

struct ShareRecordFree {
    void operator()(PZELKSHARE p) const { ZELKShareFree(p); }
};

}  // namespace

int ZELKServiceVolumeGetByShare(const char *szShareName, char *szVolume, int cbVolume)
{
    if (szShareName == nullptr || szShareName[0] == '\0' || szVolume == nullptr || cbVolume <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        YLOG_DEBUG("Bad parameters");
        return -1;
    }
    PZELKSHARE raw = nullptr;
    const int got = ZELKShareGet(szShareName, &raw);
    std::unique_ptr<ZELKSHARE, ShareRecordFree> share(raw);
    if (got != 0)
        return YLIBCErrorGetCode() == ZELK_ERR_SHARE_NOT_FOUND ? 0 : -1;
    const std::string_view path(share->szPath);
    const std::size_t slash = path.rfind('/');
    // A path without a slash, or with only the leading one as in "/photo", leaves no volume to
    // name.
    if (slash == std::string_view::npos || slash == 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return zelk::share::service::CopyOut(path.substr(0, slash), szVolume, cbVolume) ? 1 : -1;
}
