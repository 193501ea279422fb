/*
 * Removes the side data of one path. Mode 0 empties and deletes the folder kept for that file
 * alone; mode 1 deletes the stream and, unless KeepResource holds, the resource file, both of
 * which sit in a folder shared with other files. After a removal EARemoveEADir is tried on the
 * shared folder, and its result is ignored because other files may still have data there.
 */
#include "zelk_ea.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "core/internal/log.h"
#include "shares/internal/ea_follow.h"
#include "shares/internal/ea_side.h"
#include "shares/internal/ea_state.h"

namespace {

// Empties and removes the per-file side folder.
int RemovePerFileFolder(const char *folder)
{
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR *dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        // fdopendir takes over the descriptor only when it succeeds.
        if (fd >= 0)
            close(fd);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return 0;
    }
    int result = 0;
    while (const char *name = EAReadDirName(dir)) {
        const std::string entry = std::string(folder) + "/" + name;
        if (!zelk::ea::RemoveTree(entry.c_str())) {
            YLOG_ERR("Fail to remove %s. %s", entry.c_str(), std::strerror(errno));
            result = -1;
            break;
        }
    }
    closedir(dir);
    if (result != 0)
        return -1;
    if (rmdir(folder) != 0) {
        YLIB_SET_ERR(ZELK_EA_ERR_REMOVE);
        return -1;
    }
    (void)EARemoveEADir(folder);
    return 0;
}

bool RemoveSuffix(const char *path, const char *suffix)
{
    char side[4096];
    if (EAPath(1, path, suffix, side, sizeof side) != 0 || !zelk::ea::UnlinkGone(side)) {
        YLIB_SET_ERR(ZELK_EA_ERR_REMOVE);
        return false;
    }
    return true;
}

} // namespace

extern "C" int EARemoveSide(int mode, const char *szPath)
{
    if (szPath == nullptr || (mode != 0 && mode != 1)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    char folder[4096];
    if (EADirPath(mode, szPath, folder, sizeof folder) != 0)
        return -1;
    if (!zelk::ea::PathExists(folder)) {
        // EARemoveEADir cuts off the last component, so "/v/@eaDir/f" makes it try "/v/@eaDir",
        // which may be empty by now.
        if (mode == 0)
            (void)EARemoveEADir(folder);
        return 0;
    }
    if (mode == 0)
        return RemovePerFileFolder(folder);
    bool ok = RemoveSuffix(szPath, ZELK_EA_SUFFIX_STREAM);
    // The call stands before "&& ok" so that the resource file is removed even when the stream
    // could not be.
    if (!zelk::ea::KeepResource())
        ok = RemoveSuffix(szPath, ZELK_EA_SUFFIX_RESOURCE) && ok;
    if (!ok)
        return -1;
    // The side-file folder itself counts as "@eaDir" here: any path inside
    // it names it.
    const std::string inside = std::string(folder) + "/.";
    (void)EARemoveEADir(inside.c_str());
    return 0;
}
