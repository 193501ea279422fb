/*
 * Tells the kind of port behind a device path or bare name: the partition number goes first, then
 * everything through "/dev/", because the zelkboot test and ExternalDiskPortTypeGet both work on
 * the plain disk name.
 */
#include "zelk_external_disk.h"

#include <cstring>

#include "core/internal/log.h"
#include "storage/internal/disk_port.h"
#include "zelk_disk.h"

extern "C" DISK_PORT_TYPE ZELKExternalDiskPortCheck(const char *szDevPath)
{
    if (!szDevPath) {
        YLOG_ERR("device path should not be NULL");
        return ZELK_PORT_NOT_CLASSIFIED;
    }
    char disk[32];
    if (ZELKDiskPartitionNumRemove(szDevPath, disk, sizeof disk) != 0)
        return ZELK_PORT_NOT_CLASSIFIED;
    const char *name = disk;
    if (const char *dev = std::strstr(disk, "/dev/"))
        name = dev + 5;
    if (std::strncmp(name, "zelkboot", 8) == 0)
        return ZELK_PORT_BOOT;
    return ylib::port::ExternalDiskPortTypeGet(name);
}
