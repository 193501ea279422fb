/*
 * Loads again the layers that lie above one type, from the lowest up, each on the path the one
 * before it returned. pHash only tells which layers the space has and is not updated; the new top
 * path goes to szOut if given.
 */
#include <string>

#include "core/internal/log.h"
#include "storage/internal/vspace_layer.h"
#include "storage/internal/vspace_table.h"

extern "C" int VSpaceOpReload(int type, const char *szDevice, const char *szUUID,
                              SPACE_INFO *pSpace, const YLIBSZHASH *pHash, char *szOut, int cbOut)
{
    if (szDevice == nullptr || szUUID == nullptr || pSpace == nullptr || pHash == nullptr) {
        YLOG_ERR("Bad Parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // With layers B and C above the given type, B loads on szDevice, C on the path B returned, and
    // C's path is the result.
    std::string current = szDevice;
    bool above = false;
    for (const VSPACE_IMPL &row : ylib::vspace::Rows()) {
        if (!above) {
            // The given type's own row only opens the walk and is not loaded. If no row has that
            // type, nothing loads and szDevice itself is the result.
            above = row.type == type;
            continue;
        }
        if (ylib::vspace::RowValue(pHash, row) == nullptr)
            continue;
        void *list = row.configGet != nullptr ? row.configGet() : nullptr;
        void *config = nullptr;
        VSPACE_CONF_SEARCH_ARG search{szUUID, pSpace, list};
        if (row.confSearch == nullptr || row.confSearch(&search, &config) != 1) {
            YLOG_ERR("Failed to find config of [%s] on space [%s]", row.szName, pSpace->szPath);
            config = nullptr;
        }
        char loaded[VSPACE_PATH_SIZE] = {};
        VSPACE_CREATE_ARG arg{current.c_str(), pSpace, config};
        const bool ok = row.load != nullptr && row.load(&arg, loaded) >= 0;
        // The config was searched for in this list, so the list is freed only after the load, and
        // before the failure check so that both outcomes free it.
        if (row.configFree != nullptr)
            row.configFree(list);
        if (!ok) {
            YLOG_ERR("Failed to load [%s] on [%s]", row.szName, current.c_str());
            return -1;
        }
        loaded[sizeof loaded - 1] = '\0';
        current = loaded;
    }
    if (szOut != nullptr && cbOut > 0 && !ylib::vspace::CopyOut(current, szOut, cbOut))
        return -1;
    return 0;
}
