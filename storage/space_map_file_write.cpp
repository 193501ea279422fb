/*
 * Builds the whole text of the space map in memory before the map file is replaced, so a failure
 * while making the folder or the text leaves the present map alone.
 */
#include "zelk_space.h"

#include <string>

#include "core/internal/log.h"
#include "storage/internal/space_map_xml.h"

extern "C" int SpaceMapFileWrite(const SPACE_INFO *pSpaces)
{
    if (ZELKSpaceTmpFolderCreate() != 0) {
        YLOG_ERR("Failed to create '%s'", ZELK_SPACE_TMP_DIR);
        return -1;
    }
    std::string text;
    if (!ylib::spacemap::BuildMapText(pSpaces, ylib::spacemap::MapMode::kMap, text)) {
        YLOG_ERR("Failed to make the text of %s", ZELK_SPACE_MAP_FILE);
        return -1;
    }
    return ylib::spacemap::ReplaceWithText(ZELK_SPACE_MAP_FILE, text, 0644);
}
