/*
 * Renames the older resource file to its current side name, then applies the flags inside it to
 * the main file and drops the per-file folder if that is now empty. The flags are read from the
 * new path, so the rename comes first.
 */
#include "zelk_ea.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "core/internal/log.h"
#include "shares/internal/ea_side.h"

extern "C" int EAUpgradeResource(const char *szPath)
{
    if (!szPath) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    char legacy[4096], current[4096], folder[4096];
    if (EAPath(0, szPath, ZELK_EA_LEGACY_RESOURCE, legacy, sizeof legacy) != 0 ||
        EAPath(1, szPath, ZELK_EA_SUFFIX_RESOURCE, current, sizeof current) != 0)
        return -1;
    // Checked before the rename, which would replace the current file.
    if (zelk::ea::PathExists(current))
        return 1;
    if (!zelk::ea::PathExists(legacy))
        return 2;
    if (std::rename(legacy, current) != 0) {
        YLIB_SET_ERR(YLIB_ERR_RENAME);
        return -1;
    }
    (void)EAUpgradeFinderFlags(szPath, current);
    if (EADirPath(0, szPath, folder, sizeof folder) != 0)
        return -1;
    if (rmdir(folder) != 0 && errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT) {
        YLIB_SET_ERR(ZELK_EA_ERR_REMOVE);
        return -1;
    }
    return 0;
}
