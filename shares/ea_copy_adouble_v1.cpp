/*
 * Rewrites a companion either as a two-entry version 2 file or as a five-entry version 1 file. The
 * header goes first, then the descriptors, then each entry's data. EAADWriteEntries also yields
 * the fork length that the data loop needs, so it must run before that loop.
 */
#include "zelk_ea.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

#include "shares/internal/ea_adouble.h"

extern "C" int EACopyAdoubleV1(const char *szSrc, const char *szDst, int mode)
{
    using namespace zelk::ea;
    if (!szSrc || !szDst)
        return -1;
    if (mode == ZELK_EA_AD_COPY || mode == ZELK_EA_AD_COPY_CHECKED)
        return AdPlainCopy(szSrc, szDst);
    if (mode != ZELK_EA_AD_TO_COMPANION && mode != ZELK_EA_AD_TO_NATIVE)
        return -1;

    ylib::UniqueFd src = AdOpenSource(szSrc);
    // The source is opened before the destination, so a missing source returns 0 with the
    // destination untouched.
    if (!src.Valid())
        return errno == ENOENT ? 0 : -2;
    AdDestination dst(szDst);
    if (!dst.Valid())
        return -2;
    AdHeader header;
    if (!AdReadHeader(src.Get(), header))
        return AdReadFailure(errno);
    const bool toNative = mode == ZELK_EA_AD_TO_NATIVE;
    AdHeader out = header;
    out.version = toNative ? kAdVersion1 : kAdVersion2;
    // Three empty entries plus Finder info and the resource fork.
    out.count = toNative ? 5 : 2;
    if (!AdWriteHeader(dst.Fd(), out))
        return AdWriteFailure(errno);
    // The descriptors the source declares, at most the thirteen of the
    // largest layout: reading more would take its data for descriptors.
    const int count = header.count > 13 ? 13 : header.count;
    std::vector<ZELKEASDESC> descs;
    if (!AdReadDescriptors(src.Get(), count, descs))
        return AdReadFailure(errno);
    if (toNative) {
        // Data starts behind the table: a 26-byte header and five 12-byte descriptors make 86.
        // Length 0 marks these entries as empty, though their areas are kept.
        for (const ZELKEASDESC d : {ZELKEASDESC{kAdIdRealName, 86, 0},
                                    ZELKEASDESC{kAdIdComment, 341, 0},
                                    ZELKEASDESC{kAdIdFileInfo, 541, 0}})
            if (!AdWriteDescriptor(dst.Fd(), d))
                return AdWriteFailure(errno);
    }
    uint32_t forkLength = 0;
    int result = EAADWriteEntries(dst.Fd(), descs.data(), count, &forkLength,
                                  toNative ? ZELK_EA_AD_LAYOUT_V1 : ZELK_EA_AD_LAYOUT_TWO_ENTRY);
    if (result != 0)
        return result;
    // The real-name, comment and file-information areas of the version 1
    // layout stay zero: the cut makes them so whatever the file held.
    if (toNative && ftruncate(dst.Fd(), 557) != 0)
        return -13;
    for (const ZELKEASDESC &d : descs) {
        // These offsets repeat those in EAADWriteEntries and must change together with them, or
        // descriptors would point away from their data.
        uint64_t at, length;
        if (d.id == kAdIdFinderInfo) {
            at = toNative ? 557 : 50;
            length = kAdFinderInfoSize;
        } else if (d.id == kAdIdResourceFork) {
            at = toNative ? 589 : 82;
            length = forkLength;
        } else {
            continue;
        }
        // The source may list its entries in either order, so each one is placed by an explicit
        // seek.
        if (lseek(dst.Fd(), static_cast<off_t>(at), SEEK_SET) != static_cast<off_t>(at))
            return -13;
        result = AdCopyData(src.Get(), d.offset, dst.Fd(), length, true, szSrc, szDst, nullptr);
        if (result != 0)
            return result;
    }
    return dst.Finish();
}
