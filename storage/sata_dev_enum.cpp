/*
 * Returns 1 when the SATA table holds a name of two or more characters, else 0. A read error also
 * sets the error code, so a 0 alone does not prove the table empty.
 */
#include "zelk_external_disk.h"

#include <string_view>

#include "core/internal/log.h"
#include "storage/internal/disk_port.h"

extern "C" int ZELKSataDevEnum(void)
{
    using ylib::port::TableWalk;
    int found = 0;
    const TableWalk walk = ylib::port::TableNamesWalk(ZELK_SATA_TABLE, [&](std::string_view name) {
        if (name.size() <= 1)
            return true;
        found = 1;
        return false;
    });
    if (walk == TableWalk::kReadError)
        YLIB_SET_ERR(YLIB_ERR_READ);
    return found;
}
