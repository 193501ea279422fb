/*
 * Pushes the names of the disks on one kind of port onto the caller's list, then sorts it; when a
 * push fails, the names already added stay and the sort is skipped.
 */
#include "zelk_external_disk.h"

#include <string>
#include <vector>

#include "core/internal/log.h"
#include "storage/internal/disk_port.h"

extern "C" int ZELKExternalDiskPortEnum(int portType, PYLIBSZLIST *ppList)
{
    if (!ppList || !*ppList) {
        YLOG_ERR("device name list can not be NULL");
        return -1;
    }
    std::vector<std::string> names;
    if (ylib::port::PortDisksFind(portType, names) != 0)
        return -1;
    for (const std::string &name : names) {
        if (YLIBCSzListPush(ppList, name.c_str()) < 0)
            return -1;
    }
    YLIBCSzListSort(*ppList, YLIB_SZLIST_SORT_CMP);
    return 0;
}
