/*
 * Picks the function that carries SMART commands to a device. The interface type decides first;
 * the path matters only when that type is neither SAT nor SAS.
 */
#include "zelk_smart.h"

#include "zelk_disk.h"

extern "C" ZELK_SMART_INTERFACE SmartCommandInterfaceGet(const char *szDevPath)
{
    switch (ZELKDiskInterfaceTypeGet()) {
    case ZELK_DISK_IFACE_SAT:
        return sat_command_interface;
    case ZELK_DISK_IFACE_SAS:
        return sas_command_interface;
    default:
        return ZELKDiskIsMvSocDriver(szDevPath) == 1 ? marvell_command_interface
                                                      : ata_command_interface;
    }
}
