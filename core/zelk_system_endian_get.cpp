/*
 * Determines the byte order of a system from the "endian" entry under its root folder, or else
 * from its platform name; with neither argument it answers for the running system.
 */
#include "ylib_volume.h"

#include <cstring>

#include "core/internal/log.h"
#include "core/internal/system_info.h"

namespace {
const char *const kBigEndian[] = {"ppc", "powerpc"};
} // namespace

extern "C" int ZELKSystemEndianGet(const char *szRoot, const char *szPlatform)
{
    if (!szRoot && !szPlatform)
        return ZELK_ENDIAN_BIG; // the running system of this build
    int result = -1;
    if (szRoot) {
        if (auto word = ylib::sysinfo::ReadRootFile(szRoot, "endian", "endian")) {
            if (*word == "big")
                result = ZELK_ENDIAN_BIG;
            else if (*word == "little")
                result = ZELK_ENDIAN_LITTLE;
            else
                YLOG_ERR("unknown endian word [%s]", word->c_str());
        }
    }
    // An unreadable entry and an unknown word both end up here. A platform outside kBigEndian
    // counts as little endian, so -1 remains only when no platform was given.
    if (result == -1 && szPlatform)
        result = ylib::sysinfo::PlatformIn(szPlatform, kBigEndian, std::size(kBigEndian))
                     ? ZELK_ENDIAN_BIG
                     : ZELK_ENDIAN_LITTLE;
    return result;
}
