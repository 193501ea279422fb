/*
 * Reads one section of a file into a newly allocated string hash.
 */
#include "shares/internal/share_map.h"

#include "core/internal/log.h"
#include "ylib_file.h"

namespace zelk::share {

SzHash NewSectionHash()
{
    SzHash hash(YLIBCSzHashAlloc(1024));
    if (!hash)
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
    return hash;
}

int ReadSection(const char *szFile, const char *szSection, SzHash &hash)
{
    hash = NewSectionHash();
    if (!hash)
        return -1;
    // The reader wants the address of the hash pointer, which the owning wrapper lends for this
    // call.
    return ylib::WithBlockAddress(
        hash, [&](PYLIBSZHASH *pp) { return YLIBCFileGetSection(szFile, szSection, pp); });
}

}  // namespace zelk::share
