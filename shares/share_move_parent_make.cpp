/*
 * Makes sure that the folder above a move target exists as a real directory, creating it with mode
 * 0700 when needed. A directory already there is kept with the mode it has.
 */
#include "zelk_share.h"

#include <cerrno>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "shares/internal/share_move_areas.h"
#include "shares/volume_path.h"

namespace {

int ParentMake(const char *szTarget, const char *szName)
{
    namespace move = zelk::share::move;
    std::string parent, name;
    if (!move::ParentOf(szTarget, parent) || !move::NameOf(szTarget, name))
        return -1;
    // A null szName accepts a target of any name; otherwise the last part must match exactly.
    if ((szName != nullptr && name != szName) || !zelk::share::IsNormalVolumePath(parent)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    struct stat st {};
    // lstat does not follow links, so a symbolic link here is unlinked like a plain file, even if
    // it leads to a directory.
    if (lstat(parent.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return 0;
        (void)unlink(parent.c_str());
    }
    if (mkdir(parent.c_str(), 0700) != 0) {
        // Saved first, since the logging call may change errno before it is compared.
        const int err = errno;
        YLOG_ERR("Failed to mkdir : %s , reason=%m", parent.c_str());
        YLIB_SET_ERR(err == ENOSPC ? YLIB_ERR_NO_SPACE : YLIB_ERR_MKDIR);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int ShareMoveParentMake(const char *szTarget, const char *szName)
{
    if (szTarget == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    try {
        return ParentMake(szTarget, szName);
    } catch (const std::bad_alloc &) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
}
