/*
 * Puts a share folder held in the volume's temporary area in place at its target, gives it its
 * access rights, and then moves the source out of the way. The exported function checks both paths
 * and turns a failed allocation into an error code. A chmod or ACL copy that fails does not fail
 * the move, but a source that cannot be removed does.
 */
#include "zelk_share.h"

#include <new>
#include <string>

#include "core/internal/log.h"
#include "shares/internal/share_move_areas.h"
#include "ylib_proc.h"

namespace {

namespace move = zelk::share::move;

// The database service's data folder "<...>/@database/mysql".
bool IsDatabaseFolder(const std::string &target)
{
    std::string name, parent, parentName;
    return move::NameOf(target, name) && name == "mysql" && move::ParentOf(target, parent) &&
           move::NameOf(parent, parentName) && parentName == "@database";
}

int MakeDatabaseParent(const std::string &target)
{
    // The fixed name makes ShareMoveParentMake refuse a target whose last part is not "mysql".
    return ShareMoveParentMake(target.c_str(), "mysql");
}

int FromTmp(const std::string &source, const std::string &target)
{
    move::Area area;
    if (!move::VolumeArea(target, area))
        return -1;
    const bool database = IsDatabaseFolder(target);
    if (move::PutInPlace(area, target, database ? MakeDatabaseParent : nullptr) != 0)
        return -1;
    if (database) {
        (void)move::ChmodFolder(target, 0700);
    } else {
        (void)move::ChmodFolder(target, 0777);
        // The tool reads the ACL from the source, so this must run before the source is removed
        // below. The database folder skips it and keeps plain mode 0700.
        if (YLIBCProcExec(ZELK_SHARE_ACL_TOOL, "-copy", source.c_str(), target.c_str(), nullptr) !=
            0)
            YLOG_ERR("Failed to copy ACL from [%s] to [%s]", source.c_str(), target.c_str());
    }
    YLOG_DEBUG("[%s][%s]", source.c_str(), target.c_str());
    // The data is whole at the target: a source that stays is a move not
    // yet finished, which a retry removes.
    if (source != target && !move::RemoveAside(source)) {
        YLOG_ERR("Failed to remove the dir which path=%s and type=[0]", source.c_str());
        YLIB_SET_ERR(ZELK_ERR_SHARE_CLEAN);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int ShareMoveFromTmp(const char *szSource, const char *szTarget)
{
    if (!move::CheckPaths(szSource, szTarget))
        return -1;
    try {
        return FromTmp(szSource, szTarget);
    } catch (const std::bad_alloc &) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
}
