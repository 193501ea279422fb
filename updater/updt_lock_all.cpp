/*
 * Locks or unlocks the partitions of the board's device table in table order, up to the first row
 * without a device. The first failure ends the walk with -1, and partitions handled before it stay
 * in their new state.
 */
#include <syslog.h>

#include "core/internal/log.h"
#include "updater/internal/part_name.h"
#include "updt_patchinfo.h"

int UPDTLockAll(int fLock)
{
    for (const UPDTPARTDEVICE &row : gPartDevice) {
        if (row.device == nullptr)
            break;
        // The boot loader's settings and the directory stay writable for
        // the boot loader itself.
        if (updt::PartNameEquals(row.part, "RedBoot Config") ||
            updt::PartNameEquals(row.part, "FIS Directory"))
            continue;
        // Only the value 1 locks; every other value, 0 or 2 alike, unlocks.
        if (fLock == 1) {
            if (ZELKMTDLockPartition(row.device) != 0) {
                syslog(LOG_ERR, "%s: ZELKMTDLockPartition(%s) fail", __func__, row.device);
                return -1;
            }
        } else if (ZELKMTDUnlockPartition(row.device) != 0) {
            syslog(LOG_ERR, "%s: ZELKMTDUnlockPartition(%s) fail", __func__, row.device);
            return -1;
        }
    }
    return 0;
}
