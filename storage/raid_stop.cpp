/*
 * Stops an array with "mdadm -S". The path must yield an md number first, so nothing else is
 * handed to the tool.
 */
#include "zelk_raid.h"

#include "core/internal/log.h"
#include "storage/internal/raid_md.h"
#include "storage/internal/tool_run.h"

extern "C" int ZELKRaidStop(const char *szMdPath)
{
    if (szMdPath == nullptr || !ylib::raid::MdNumberOf(szMdPath)) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (ylib::tool::Run({ZELK_MDADM, "-S", szMdPath}) != 0) {
        YLOG_ERR("Failed to mdadm stop '%s'", szMdPath);
        return -1;
    }
    return 0;
}
