/*
 * Looks up a partition name in gPartDevice and returns the device pointer held in the table, not a
 * copy. A null or unknown name is logged and gives null.
 */
#include <syslog.h>

#include "updater/internal/op_log.h"
#include "updater/internal/part_name.h"
#include "updt_patchinfo.h"

const char *SzUPDTGetDeviceByName(const char *szName)
{
    if (szName == nullptr) {
        UPDT_LOG_OP("parameter error");
        return nullptr;
    }
    for (const UPDTPARTDEVICE &row : gPartDevice) {
        // A row with a null device ends the table, so rows after it are never compared.
        if (row.device == nullptr)
            break;
        if (updt::PartNameEquals(row.part, szName))
            return row.device;
    }
    UPDT_LOG_OP("unknown partition name [%s]", szName);
    return nullptr;
}
