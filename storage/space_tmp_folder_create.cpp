#include "zelk_space.h"

#include "core/internal/log.h"
#include "storage/internal/space_map_xml.h"

extern "C" int ZELKSpaceTmpFolderCreate(void)
{
    // Anyone can make this name in /tmp first: a folder that is not root's
    // and closed to others is set aside and made again, so the map is only
    // ever written into a folder that nobody but root can change.
    if (ylib::spacemap::MakeFolderWithMode(ZELK_SPACE_TMP_DIR, 0755) != 0) {
        YLOG_ERR("Failed to mkdir : %s , errno=%m", ZELK_SPACE_TMP_DIR);
        return -1;
    }
    return 0;
}
