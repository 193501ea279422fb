/*
 * Answers ATA for every call; no disk is asked.
 */
#include "zelk_disk.h"

extern "C" int ZELKDiskInterfaceTypeGet(void) { return ZELK_DISK_IFACE_ATA; }
