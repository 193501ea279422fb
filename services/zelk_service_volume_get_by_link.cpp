/*
 * Reads a service link and derives from its target the volume it lies on. szValue receives the
 * target and szVolume the volume; the result is 1 when the target is an existing folder, 0 when it
 * is not or there is no link, and -1 for a bad argument or a link that cannot be read whole.
 * szVolume can stay empty with a result of 0 or 1, so callers must test it separately.
 */
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <syslog.h>
#include <unistd.h>

#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "shares/volume_path.h"
#include "zelk_service.h"
#include "zelk_share.h"

int ZELKServiceVolumeGetByLink(const char *szLinkPath, char *szValue, int cbValue,
                               char *szVolume, int cbVolume)
{
    if (szLinkPath == nullptr || szLinkPath[0] == '\0' || szValue == nullptr || cbValue <= 0 ||
        szVolume == nullptr || cbVolume <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::memset(szValue, 0, static_cast<std::size_t>(cbValue));
    szVolume[0] = '\0';
    char target[PATH_MAX];
    // readlink adds no terminator and cuts without an error, so a count that fills the whole
    // buffer is refused below as possibly cut.
    const ssize_t n = ::readlink(szLinkPath, target, sizeof target);
    if (n < 0 && (errno == ENOENT || errno == ENOTDIR))
        return 0;
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof target) {
        syslog(LOG_ERR, "%s(%d)szLinkPath = %s ,link value = %s , errno=%m", __FILE_NAME__, __LINE__,
               szLinkPath, szValue);
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        return -1;
    }
    // A target cut to the field would name another folder.
    if (n >= cbValue) {
        YLOG_ERR("link value of %s does not fit in %d bytes", szLinkPath, cbValue);
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    // The terminator comes from the memset above, as n is smaller than cbValue here.
    std::memcpy(szValue, target, static_cast<std::size_t>(n));
    int result = 0;
    {
        ylib::ErrorStateKeeper keep; // a relative target is simply no folder
        result = ZELKShareCheckFolderState(szValue) > 0 ? 1 : 0;
    }

    // The volume is what callers remove and move data below, so only a
    // target that is a normalised path below a volume gives one.
    const std::string value(szValue);
    if (!zelk::share::IsNormalVolumePath(value)) {
        YLOG_ERR("link %s leads outside a volume: %s", szLinkPath, szValue);
        return result;
    }
    // "/volume1/web" gives "/volume1". "/volume1/@database/pgsql" first gives
    // "/volume1/@database", which contains "database" and so loses one more part, leaving
    // "/volume1".
    std::string volume = value.substr(0, value.rfind('/'));
    if (volume.find("database") != std::string::npos)
        volume = volume.substr(0, volume.rfind('/'));
    // An equal size is refused too, because the terminator needs a byte.
    if (volume.size() >= static_cast<std::size_t>(cbVolume)) {
        YLOG_ERR("Failed to alloc memory.(%zd)", static_cast<ssize_t>(volume.size()));
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return result;
    }
    std::memcpy(szVolume, volume.c_str(), volume.size() + 1);
    return result;
}
