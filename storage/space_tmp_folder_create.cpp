#include "zelk_space.h"

#include "core/internal/log.h"
#include "storage/internal/space_map_xml.h"

extern "C" int ZELKSpaceTmpFolderCreate(void)
{
    if (ylib::spacemap::MakeFolderWithMode(ZELK_SPACE_TMP_DIR, 0755) != 0) {
        YLOG_ERR("Failed to mkdir : %s , errno=%m", ZELK_SPACE_TMP_DIR);
        return -1;
    }
    // Anyone can make this name in /tmp first: the map is written only into
    // a folder that nobody but root can change.
    if (!ylib::spacemap::TrustedRootFolder(ZELK_SPACE_TMP_DIR)) {
        YLOG_ERR("%s is not a folder of root closed to others", ZELK_SPACE_TMP_DIR);
        return -1;
    }
    return 0;
}
