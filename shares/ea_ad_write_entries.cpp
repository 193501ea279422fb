/*
 * Writes new descriptors for the Finder info and resource fork entries of a source list, in the
 * source's order, at offsets fixed by the layout. Other entries are dropped.
 */
#include "zelk_ea.h"

#include <cerrno>

#include "shares/internal/ea_adouble.h"

extern "C" int EAADWriteEntries(int fdDst, const ZELKEASDESC *pSrcDesc, int cSrcDesc,
                                uint32_t *pForkLength, int layout)
{
    using namespace zelk::ea;
    if (fdDst < 0 || (!pSrcDesc && cSrcDesc > 0) || !pForkLength)
        return -1;
    const bool v1 = layout == ZELK_EA_AD_LAYOUT_V1;
    const uint32_t finderAt = v1 ? 557 : 50, forkAt = v1 ? 589 : 82;
    for (int i = 0; i < cSrcDesc; ++i) {
        ZELKEASDESC out;
        if (pSrcDesc[i].id == kAdIdFinderInfo) {
            out = {kAdIdFinderInfo, finderAt, kAdFinderInfoSize};
        } else if (pSrcDesc[i].id == kAdIdResourceFork) {
            // Only the fork's length varies; the caller needs it to copy the data. Without a fork
            // entry *pForkLength keeps the caller's value.
            out = {kAdIdResourceFork, forkAt, pSrcDesc[i].length};
            *pForkLength = pSrcDesc[i].length;
        } else {
            continue;
        }
        if (!AdWriteDescriptor(fdDst, out))
            return AdWriteFailure(errno);
    }
    return 0;
}
