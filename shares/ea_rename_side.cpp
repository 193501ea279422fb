/*
 * Moves side data from an old path to a new one: a single side file picked by szSuffix in mode 1,
 * the whole per-file folder in mode 0. The source is settled first, then a folder in the way is
 * removed, the shared folder of the new path is made, and only then does the rename run. Having
 * nothing to move counts as success.
 */
#include "zelk_ea.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "core/internal/log.h"
#include "shares/internal/ea_side.h"

namespace {

// Compares device and inode of the names themselves, without following links; a missing name gives
// false.
bool SameFile(const char *a, const char *b)
{
    struct stat sa {}, sb {};
    return lstat(a, &sa) == 0 && lstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace

extern "C" int EARenameSide(int mode, const char *szOld, const char *szNew, const char *szSuffix)
{
    if (szOld == nullptr || szNew == nullptr || (mode == 1 && szSuffix == nullptr) ||
        (mode != 0 && mode != 1)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    char oldSide[4096], newSide[4096];
    if (mode == 1) {
        const int upgraded = EAUpgrade(szOld, szSuffix);
        if (upgraded == 2)
            return 0;
        if (upgraded < 0)
            return -1;
        if (EAPath(1, szOld, szSuffix, oldSide, sizeof oldSide) != 0 ||
            EAPath(1, szNew, szSuffix, newSide, sizeof newSide) != 0)
            return -1;
    } else {
        if (EADirPath(0, szOld, oldSide, sizeof oldSide) != 0 ||
            EADirPath(0, szNew, newSide, sizeof newSide) != 0)
            return -1;
        if (!zelk::ea::PathExists(oldSide))
            return 0;
    }
    // Mode 1 needs no removal, since rename replaces an existing file, but it fails on a folder
    // that still has entries.
    const bool targetThere = zelk::ea::PathExists(newSide);
    // A folder of another file in the way goes; the same folder under
    // another name (a change of case) is renamed in place.
    if (mode == 0 && targetThere && !SameFile(oldSide, newSide) && EARemoveSide(0, szNew) != 0)
        return -1;
    // Made after the removal above, which takes an "@eaDir" left empty.
    char eaDir[4096];
    if (EADirPath(1, szNew, eaDir, sizeof eaDir) != 0)
        return -1;
    if (!zelk::ea::PathExists(eaDir) && EAMkdir(0, eaDir) != 0)
        return -1;
    if (std::rename(oldSide, newSide) != 0) {
        YLIB_SET_ERR(YLIB_ERR_RENAME);
        return -1;
    }
    (void)EARemoveEADir(oldSide);
    return 0;
}
