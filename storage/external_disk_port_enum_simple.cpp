/*
 * Writes the names of the disks on one kind of port into the caller's buffer as one text, with a
 * space after each name. A buffer that is too small is no failure: the text is cut and 0 comes
 * back.
 */
#include "zelk_external_disk.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/internal/log.h"
#include "storage/internal/disk_port.h"

extern "C" int ZELKExternalDiskPortEnumSimple(int portType, char *szBuf, int cbBuf)
{
    if (!szBuf || cbBuf <= 0) {
        YLOG_ERR("return buf can not be NULL");
        return -1;
    }
    szBuf[0] = '\0';
    std::vector<std::string> names;
    if (ylib::port::PortDisksFind(portType, names) != 0)
        return -1;
    const std::size_t size = static_cast<std::size_t>(cbBuf);
    std::size_t used = 0;
    for (const std::string &name : names) {
        if (used + 1 >= size)
            break;
        // Bounded: a name that does not fit is cut, the text stays terminated.
        const int n = std::snprintf(szBuf + used, size - used, "%s ", name.c_str());
        if (n < 0)
            break;
        // snprintf returns the length it wanted, not what it wrote. With 6 bytes, "sda " makes
        // used 4 and "sdb " would make it 8; capped at 5, it ends the loop with "sda s".
        used = std::min(size - 1, used + static_cast<std::size_t>(n));
    }
    return 0;
}
