/*
 * Decides whether a disk is a backup disk from two sectors: its boot sector and the one just
 * before its first partition. The first must show a DOS signature, an accepted partition type and
 * the expected start, the second must begin with the backup marker. The file system is worked out
 * in between and handed back too. A read error and a disk of another kind both give -1.
 */
#include "zelk_external_disk.h"

#include <cstdint>
#include <cstring>

#include "core/internal/byte_order.h"
#include "core/internal/log.h"
#include "ylib_file.h"
#include "ylib_fs.h"
#include "zelk_disk.h"

namespace {

constexpr unsigned char kBkpTypeNtfs = 0x07;
constexpr unsigned char kBkpTypeFat32 = 0x0B;
constexpr unsigned char kBkpTypeLinux = 0x83;
// The system's reiserfs variant names itself here in the partition's
// sector 128.
constexpr char kBkpReiserMagic[] = "ZeLkRs2Fs";
constexpr std::size_t kBkpReiserMagicAt = 52;

// The file system of a Linux partition: the reiserfs variant, an ext type,
// or the build's default file system.
int BkpLinuxFsId(const char *szName)
{
    char part[128];
    if (ZELKDiskDevicePartitionPathGet(szName, 1, part, sizeof part) == 0) {
        unsigned char sector[ZELK_DISK_SECTOR_SIZE];
        // Sector 128 is counted from the start of the partition, not of the disk. The variant is
        // looked for before the ext types.
        if (ZELKReadOneSectorFromDev(part, 128, sector) == 0 &&
            std::memcmp(sector + kBkpReiserMagicAt, kBkpReiserMagic, sizeof kBkpReiserMagic - 1) ==
                0)
            return ZELK_FS_REISERFS;
        const int ext = ZELKFSGetExtType(part);
        if (ext >= 0)
            return ext;
    }
    char name[16] = "reiserfs";
    // Without a usable setting the name is written again, as the failed read may have changed the
    // buffer.
    if (YLIBCFileGetKeyValue("/etc.defaults/zelkinfo.conf", "defaultfs", name, sizeof name, 0) <= 0)
        std::strcpy(name, "reiserfs");
    const int id = ZELKFSGetFSIdByName(name);
    // Another default gives -1, which reaches the caller in *pFsId and does not by itself fail the
    // check.
    return id == ZELK_FS_REISERFS || id == ZELK_FS_EXT3 || id == ZELK_FS_EXT4 ? id : -1;
}

} // namespace

extern "C" int ZELKUSBBkpIsDevBkpDisk(const char *szName, unsigned char *pSector, int *pFsId)
{
    if (!szName || !pSector || !pFsId)
        return -1;
    unsigned char mbr[ZELK_DISK_SECTOR_SIZE];
    if (ZELKReadOneSectorFromDev(szName, 0, mbr) != 0) {
        YLOG_ERR("ZELKReadOneSectorFromDev failed. szDevPath=[%s], errno=[0x%04X]", szName,
                 static_cast<unsigned int>(YLIBCErrorGetCode()));
        return -1;
    }
    if (mbr[510] != 0x55 || mbr[511] != 0xAA) {
        YLOG_DEBUG("No DOS signature.");
        return -1;
    }
    // The first partition entry starts at byte 446: its type is at 446 + 4 = 450 and its start
    // sector, little-endian, at 446 + 8 = 454.
    const unsigned char type = mbr[450];
    if (type != kBkpTypeNtfs && type != kBkpTypeFat32 && type != kBkpTypeLinux) {
        YLOG_DEBUG("partition type is neither NTFS, FAT nor Linux.");
        return -1;
    }
    if (ylib::byte_order::GetLe32(mbr + 454) != ZELK_BKP_DISK_PART_START)
        return -1;
    *pFsId = type == kBkpTypeNtfs    ? ZELK_FS_NTFS
             : type == kBkpTypeFat32 ? ZELK_FS_VFAT
                                     : BkpLinuxFsId(szName);
    // pSector must hold a whole sector. It and *pFsId are written before the marker is compared,
    // so they count only when the result is 0.
    if (ZELKReadOneSectorFromDev(szName, ZELK_BKP_DISK_PART_START - 1, pSector) != 0)
        return -1;
    return std::memcmp(pSector, ZELK_BKP_DISK_MARKER, sizeof ZELK_BKP_DISK_MARKER) == 0 ? 0 : -1;
}
