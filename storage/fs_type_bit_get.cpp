/*
 * Maps a file system name to its bit by an exact, case-sensitive search of a small table; NULL and
 * unlisted names give 0, which no mask test matches, so ZELKFSIsoRemoteUnmount passes over such
 * mounts.
 */
#include "zelk_fs_progress.h"

#include <cstring>

extern "C" unsigned int ZELKFSTypeBitGet(const char *szFsName)
{
    static const struct {
        const char *name;
        unsigned int bit;
    } kFsBits[] = {
        {"reiserfs", ZELK_FS_BIT_REISERFS}, {"vfat", ZELK_FS_BIT_VFAT},
        {"ext3", ZELK_FS_BIT_EXT3},         {"ext4", ZELK_FS_BIT_EXT4},
        {"ntfs", ZELK_FS_BIT_NTFS},         {"cifs", ZELK_FS_BIT_CIFS},
        {"hfsplus", ZELK_FS_BIT_HFSPLUS},   {"iso9660", ZELK_FS_BIT_ISO9660},
        {"udf", ZELK_FS_BIT_UDF},
    };
    if (!szFsName)
        return 0;
    for (const auto &row : kFsBits)
        if (std::strcmp(row.name, szFsName) == 0)
            return row.bit;
    return 0;
}
