/*
 * Checks the paths, finds the volume types of source and destination, and runs
 * ZELKFileICopyDirectory with a UmaskZero alive for the whole walk.
 */
#include "zelk_file_copy.h"

#include <string>

#include "core/internal/log.h"
#include "shares/internal/ea_follow.h"
#include "shares/internal/file_copy.h"

extern "C" int ZELKFileCopyDirectory(const char *szSrc, const char *szDst, const ZELKCOPYOPT *pOpt)
{
    if (szSrc == nullptr || szDst == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const int srcType = zelk::copy::VolumeType(szSrc);
    if (srcType < 0)
        return -1;
    int dstType = zelk::ea::FolderTypeOf(szDst);
    if (dstType < 0) {
        // Logged and coded as a statfs failure of the parent.
        const std::string path(szDst);
        // The destination may not exist yet, so its parent is asked instead: "/a/b" gives "/a",
        // "/a" gives "/", and a bare "a" gives ".".
        const std::size_t slash = path.rfind('/');
        const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        dstType = zelk::copy::VolumeType(parent.c_str());
        if (dstType < 0)
            return -1;
    }
    zelk::copy::UmaskZero mask;
    return ZELKFileICopyDirectory(szSrc, szDst, pOpt, srcType, dstType,
                                  BlZELKIsPathInVolumeShare(szSrc));
}
