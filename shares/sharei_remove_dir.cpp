/*
 * Removes a directory tree below a volume. The result is 1 both after a removal and when there was
 * nothing to do, and -1 on bad arguments or a failed removal.
 */
#include "zelk_share.h"

#include <string_view>
#include <sys/stat.h>

#include "core/internal/log.h"
#include "core/internal/tree_remove.h"
#include "shares/volume_path.h"
#include "zelk_ea.h"

extern "C" int SHAREIRemoveDir(const char *szPath, int type)
{
    if (szPath == nullptr || type < 0) {
        YLOG_ERR("Bad arguments; type = [%d], szPath = [%s]\n", type,
                 szPath != nullptr ? szPath : "(null)");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // An odd type leaves the folder alone: 1 and 3 return here, 0 and 2 go on.
    if ((type & 0x1) != 0 || !std::string_view(szPath).starts_with("/volume"))
        return 1;
    // "/volume1/../etc" begins with "/volume" too: only a normalised path
    // below a volume ever reaches "rm -Rf".
    if (!zelk::share::IsNormalVolumePath(szPath)) {
        YLOG_ERR("Bad arguments; type = [%d], szPath = [%s]\n", type, szPath);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    struct stat st {};
    // A symbolic link is not followed and so is no directory: it stays, with result 1.
    if (lstat(szPath, &st) != 0 || !S_ISDIR(st.st_mode))
        return 1;
    // The second lstat demands that the path is really gone, whatever RemoveTree reported.
    if (!ylib::tree::RemoveTree(szPath) || lstat(szPath, &st) == 0) {
        YLOG_ERR("Failed to remove %s", szPath);
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    (void)ZELKEARemove(szPath, -1, nullptr);
    return 1;
}
