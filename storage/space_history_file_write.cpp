/*
 * Writes a time-stamped copy of the space map into the history folder, then prunes that folder.
 * The text is built in full before the file is replaced, so a failed build writes no copy. The
 * return value tells about the copy only, not about the pruning.
 */
#include "zelk_space.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/stat.h>

#include "core/internal/log.h"
#include "storage/internal/space_map_xml.h"

extern "C" int SpaceHistoryFileWrite(const SPACE_INFO *pSpaces)
{
    const std::time_t now = std::time(nullptr);
    // A link or a file left at the folder's name is set aside, never written
    // through.
    if (ylib::spacemap::MakeFolderWithMode(ZELK_SPACE_HISTORY_DIR, 0700) != 0) {
        YLOG_ERR("Failed to mkdir : %s , errno=%m", ZELK_SPACE_HISTORY_DIR);
        return -1;
    }
    int rc = -1;
    std::tm local {};
    char stamp[32] = {};
    char name[128] = {};
    std::string text;
    // The stamp runs from year down to second at fixed width, so sorting names by bytes sorts them
    // by time, which SpaceHistoryPrune relies on.
    if (localtime_r(&now, &local) == nullptr ||
        std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local) == 0) {
        YLOG_ERR("Failed to format the time");
    } else if (std::snprintf(name, sizeof name, "%s/space_history_%s.xml",
                             ZELK_SPACE_HISTORY_DIR, stamp) >= static_cast<int>(sizeof name)) {
        YLOG_ERR("history name too long");
    } else if (!ylib::spacemap::BuildMapText(pSpaces, ylib::spacemap::MapMode::kHistory, text)) {
        YLOG_ERR("Failed to make the text of %s", name);
    } else {
        // Two copies within one second: the later replaces the earlier.
        rc = ylib::spacemap::ReplaceWithText(name, text, 0644);
    }
    struct stat st {};
    // Pruning runs even when the copy failed. lstat does not follow a link, so a link at the
    // folder's name skips it.
    if (lstat(ZELK_SPACE_HISTORY_DIR, &st) == 0 && S_ISDIR(st.st_mode))
        SpaceHistoryPrune(ZELK_SPACE_HISTORY_DIR);
    return rc;
}
