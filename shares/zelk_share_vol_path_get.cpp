/*
 * Cuts a share path down to its volume part, so "/volume1/photo" gives "/volume1". It works on the
 * text alone and does not look at the disk.
 */
#include <cstring>

#include "core/internal/log.h"
#include "shares/internal/share_text.h"
#include "zelk_share.h"

int ZELKShareVolPathGet(const char *szSharePath, char *szVolPath, int sizeVolPath)
{
    YLIB_CHECK_ARG(((void *)0) != szSharePath, -1);
    YLIB_CHECK_ARG(((void *)0) != szVolPath, -1);
    YLIB_CHECK_ARG(0 < sizeVolPath, -1);
    static constexpr char kVolumePrefix[] = "/volume";
    if (std::strncmp(szSharePath, kVolumePrefix, sizeof kVolumePrefix - 1) != 0) {
        YLIB_SET_ERR(ZELK_ERR_SHARE_NOT_ON_VOLUME);
        return -1;
    }
    // The search starts after the leading slash; with no further slash the whole path is the
    // volume.
    const char *cut = std::strchr(szSharePath + 1, '/');
    const std::size_t len =
        cut != nullptr ? static_cast<std::size_t>(cut - szSharePath) : std::strlen(szSharePath);
    return zelk::share_text::PutSpan(szSharePath, len, szVolPath, sizeVolPath) ? 0 : -1;
}
