/*
 * Reduces a version 2 companion with a longer entry table to two entries, Finder info at 50 and
 * the resource fork at 82. Other modes, and sources that already have two entries, go to the plain
 * copy. The rest is written as header, descriptors and data, in that order.
 */
#include "core/internal/log.h"
#include "zelk_ea.h"

#include <cerrno>
#include <cstring>
#include <syslog.h>
#include <vector>

#include "shares/internal/ea_adouble.h"

// Needs at least one argument after the format, since the comma before __VA_ARGS__ stays. __LINE__
// gives the line of the use.
#define EA_V2_LOG(fmt, ...)                                                                  \
    syslog(LOG_ERR, "%s:%d(%s) " fmt, __FILE_NAME__, __LINE__, "EACopyAdoubleV2", __VA_ARGS__)

extern "C" int EACopyAdoubleV2(const char *szSrc, const char *szDst, int mode)
{
    using namespace zelk::ea;
    if (!szSrc || !szDst)
        return -1;
    if (mode != ZELK_EA_AD_TO_COMPANION)
        return AdPlainCopy(szSrc, szDst);

    ylib::UniqueFd src = AdOpenSource(szSrc);
    if (!src.Valid()) {
        if (errno == ENOENT)
            return 0;
        EA_V2_LOG("failed to open %s, reason=%s.\n", szSrc, std::strerror(errno));
        return -2;
    }
    AdHeader header;
    if (!AdReadHeader(src.Get(), header)) {
        // Kept before logging, which may change errno, because the return code is derived from it.
        const int error = errno;
        EA_V2_LOG("failed to read %s, reason=%s.\n", szSrc, std::strerror(error));
        return AdReadFailure(error);
    }
    // A count of 12 stays 12; 13 and above become 13, which bounds the descriptors read below.
    const int count = header.count > 12 ? 13 : header.count;
    // Already the layout Mac clients write on these volumes.
    if (count == 2)
        return AdPlainCopy(szSrc, szDst);

    // Opened only after the two-entry case has left, so the plain copy does not find the
    // destination already open here.
    AdDestination dst(szDst);
    if (!dst.Valid()) {
        EA_V2_LOG("failed to open %s, reason=%s.\n", szDst, std::strerror(errno));
        return -2;
    }
    // Starts from the source's header so that only version and count differ.
    AdHeader out = header;
    out.version = kAdVersion2;
    // A 26-byte header and two 12-byte descriptors end at 50, just where Finder info begins.
    out.count = 2;
    if (!AdWriteHeader(dst.Fd(), out)) {
        const int error = errno;
        EA_V2_LOG("failed to write to %s, reason=%s.\n", szDst, std::strerror(error));
        return AdWriteFailure(error);
    }
    std::vector<ZELKEASDESC> descs;
    if (!AdReadDescriptors(src.Get(), count, descs)) {
        const int error = errno;
        EA_V2_LOG("failed to read %s, reason=%s.\n", szSrc, std::strerror(error));
        return AdReadFailure(error);
    }
    // Stays 0 when the source has no resource fork entry.
    uint32_t forkLength = 0;
    int result = EAADWriteEntries(dst.Fd(), descs.data(), count, &forkLength,
                                  ZELK_EA_AD_LAYOUT_TWO_ENTRY);
    if (result != 0)
        return result;
    // Each entry's data goes where its descriptor says, read from where the
    // source's own descriptor has it (653 and 741 in the thirteen-entry
    // layout); an entry the source lacks leaves its place zero.
    for (const ZELKEASDESC &d : descs) {
        uint64_t at, length;
        if (d.id == kAdIdFinderInfo) {
            at = 50;
            length = kAdFinderInfoSize;
        } else if (d.id == kAdIdResourceFork) {
            at = 82;
            length = forkLength;
        } else {
            continue;
        }
        // Finder info and fork may come in either order in the source, so the position is set for
        // each.
        if (lseek(dst.Fd(), static_cast<off_t>(at), SEEK_SET) != static_cast<off_t>(at))
            return -13;
        result = AdCopyData(src.Get(), d.offset, dst.Fd(), length, false, szSrc, szDst,
                            "EACopyAdoubleV2");
        if (result != 0)
            return result;
    }
    return dst.Finish();
}

#undef EA_V2_LOG
