/*
 * Turns a space type and its block reference into the text that names the space, written into the
 * caller's buffer. Pool and unused spaces have a fixed text, an SSD cache gets a prefix and a
 * colon before its reference, and other types use the reference as it is. The result is the
 * caller's own buffer, or NULL when the text does not fit.
 */
#include "zelk_space.h"

#include "core/internal/log.h"
#include "storage/internal/disk_io.h"

extern "C" const char *SpaceReferenceText(int type, const char *szBlockReference, char *szBuf,
                                          int cbBuf)
{
    if (szBlockReference == nullptr || szBuf == nullptr || cbBuf <= 0) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    const auto room = static_cast<std::size_t>(cbBuf);
    bool fits = false;
    switch (type) {
    case ZELK_SPACE_TYPE_POOL:
        fits = ylib::disk::FormatInto(szBuf, room, "%s", ZELK_SPACE_POOL_REFERENCE);
        break;
    case ZELK_SPACE_TYPE_SSD_CACHE:
        fits = ylib::disk::FormatInto(szBuf, room, "%s:%s", ZELK_SPACE_SSD_CACHE_PREFIX,
                                      szBlockReference);
        break;
    case ZELK_SPACE_TYPE_UNUSED:
        fits = ylib::disk::FormatInto(szBuf, room, "%s", ZELK_SPACE_UNUSED_REFERENCE);
        break;
    default:
        // Any other type value lands here, so an unknown type is not an error.
        fits = ylib::disk::FormatInto(szBuf, room, "%s", szBlockReference);
        break;
    }
    if (!fits) {
        YLOG_ERR("reference '%s' of space type %d does not fit %d bytes", szBlockReference, type,
                 cbBuf);
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return nullptr;
    }
    return szBuf;
}
