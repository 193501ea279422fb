/*
 * Makes side data follow a path that changes its name, then passes the rename to the indexes. The
 * file system type, taken from the new path unless given, selects either the "._" companion or the
 * native side files and side folder. The indexes are told whatever the result was.
 */
#include "zelk_ea.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "shares/internal/ea_follow.h"
#include "ylib_fs.h"
#include "zelk_index.h"

namespace {

// Each return is 0, so a companion that is missing or cannot be renamed is not reported to the
// caller.
int RenameCompanion(const char *oldPath, const char *newPath)
{
    char oldAd[4096], newAd[4096];
    if (EAADPath(oldPath, oldAd, sizeof oldAd) != 0 || EAADPath(newPath, newAd, sizeof newAd) != 0)
        return 0;
    struct stat oldSt {}, newSt {};
    if (lstat(oldAd, &oldSt) != 0)
        return 0;
    // Another file's companion at the new name is replaced; the same one
    // (a change of case on a volume that ignores it) is renamed in place.
    if (lstat(newAd, &newSt) == 0 &&
        (newSt.st_dev != oldSt.st_dev || newSt.st_ino != oldSt.st_ino) && unlink(newAd) != 0)
        return 0;
    // The side folder follows only if the companion took its new name.
    if (std::rename(oldAd, newAd) == 0)
        (void)EARenameSide(0, oldPath, newPath, nullptr);
    return 0;
}

} // namespace

extern "C" int ZELKEARename(const char *szOld, const char *szNew, int type,
                            const ZELKEAINDEXOPT *pOpt)
{
    if (szOld == nullptr || szNew == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (type == -1)
        type = ZELKGetFSType(szNew, 1);
    if (type < 0) {
        YLOG_ERR("Fail to detect FileSystem type. Need ABSOLUTE PATH.");
        return -1;
    }
    const bool appleDouble = zelk::ea::IsAppleDoubleType(type);
    int result = 0;
    if (appleDouble) {
        result = RenameCompanion(szOld, szNew);
    } else {
        // Adding the results means all three renames are tried, and the caller gets their sum.
        result = EARenameSide(1, szOld, szNew, ZELK_EA_SUFFIX_RESOURCE) +
                 EARenameSide(1, szOld, szNew, ZELK_EA_SUFFIX_STREAM) +
                 EARenameSide(0, szOld, szNew, nullptr);
    }
    if (pOpt == nullptr || pOpt->blMediaIndex == 1)
        EAMediaIndexNotify(szNew, szOld, ZELK_EA_MEDIA_RENAME);
    if (pOpt == nullptr || pOpt->blFileIndex == 1)
        zelk::ea::FileIndexRequest(szOld, szNew, ZELK_FINDEX_RENAME);
    if (!appleDouble)
        (void)EASetArchiveBit(szNew);
    return result;
}
