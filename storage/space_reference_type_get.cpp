/*
 * Splits a space's reference text into its type and the reference proper, going by how the text
 * begins or by an exact match. Text of no known form counts as iSCSI, so none is refused.
 */
#include "zelk_space.h"

#include <cstdio>
#include <cstring>

#include "core/internal/log.h"

namespace {
// Ten characters, and sizeof adds the NUL: 11 is also the offset past the colon, so
// "@ssd_cache:abc" yields "abc".
constexpr char kSsdCachePrefix[] = "@ssd_cache";
// What follows "@ssd_cache" and its colon.
constexpr std::size_t kSsdCacheNameAt = sizeof kSsdCachePrefix;
// The function is given no size for szReference: callers must supply this much room, and longer
// text is cut to 256 characters.
constexpr std::size_t kReferenceRoom = 257;
}  // namespace

extern "C" int SpaceReferenceTypeGet(const char *szText, char *szReference, int *pType)
{
    if (szText == nullptr || szReference == nullptr || pType == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const char *kept = szText;
    if (std::strncmp(szText, "/volume", 7) == 0) {
        *pType = ZELK_SPACE_TYPE_VOLUME;
    } else if (std::strcmp(szText, ZELK_SPACE_POOL_REFERENCE) == 0) {
        *pType = ZELK_SPACE_TYPE_POOL;
    } else if (std::strcmp(szText, "@unused") == 0) {
        *pType = ZELK_SPACE_TYPE_UNUSED;
    } else if (std::strncmp(szText, kSsdCachePrefix, sizeof kSsdCachePrefix - 1) == 0) {
        *pType = ZELK_SPACE_TYPE_SSD_CACHE;
        // "@ssd_cache" alone has no name after it: nothing past its end is read.
        kept = std::strlen(szText) >= kSsdCacheNameAt ? szText + kSsdCacheNameAt : "";
    } else {
        *pType = ZELK_SPACE_TYPE_ISCSI;
    }
    std::snprintf(szReference, kReferenceRoom, "%s", kept);
    return 0;
}
