/*
 * Collects the md device paths, reads a record for them and returns the count with the list, which
 * the caller frees with ZELKRaidListFree.
 */
#include "zelk_raid.h"

#include "core/internal/log.h"
#include "storage/internal/raid_md.h"

extern "C" int ZELKRaidInfoEnum(RAID_INFO_LIST **ppList)
{
    if (ppList == nullptr) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    PYLIBSZLIST paths = YLIBCSzListAlloc(128);
    if (paths == nullptr) {
        YLOG_DEBUG("Failed to allocate list, errno=0x%X.\n", YLIBCErrorGetCode());
        return -1;
    }
    RAID_INFO_LIST *list = nullptr;
    // Starting at -1 sends a failed path search through the same error exit as a failed record
    // read. *ppList is written only on success.
    int count = -1;
    if (ZELKRaidPathEnum(&paths) != 0)
        YLOG_DEBUG("failed to enum RAID Path");
    else if ((count = ylib::raid::RaidInfoEnumByPath(paths, &list)) < 0)
        YLOG_DEBUG("failed to enum RAID info");
    YLIBCSzListFree(paths);
    if (count < 0) {
        ZELKRaidListFree(list);
        return -1;
    }
    *ppList = list;
    return count;
}
