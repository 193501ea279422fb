/*
 * Turns a file system name into its id, which is its position in the table: "ext4" gives 3. Case
 * matters, and a name inserted in the middle would shift the ids after it.
 */
#include "ylib_fs.h"

#include <cstring>

#include "core/internal/log.h"

namespace {
// In the order of the ids.
const char *const kNames[] = {"reiserfs", "vfat", "ext3", "ext4",   "ntfs",
                              "cifs",     "hfsplus", "iso9660", "udf"};
} // namespace

extern "C" int ZELKFSGetFSIdByName(const char *szName)
{
    if (szName) {
        for (int id = 0; id < static_cast<int>(sizeof kNames / sizeof kNames[0]); ++id)
            if (strcmp(szName, kNames[id]) == 0)
                return id;
    }
    // A null name also ends here and is logged as "(null)".
    YLOG_ERR("%s is not valid file system name.", szName ? szName : "(null)");
    return -1;
}
