/*
 * Reads a drive's SMART values, and its thresholds if the caller wants them, straight into the
 * caller's blocks. SMART is enabled only after a first failed read, and the read is then tried
 * once more. The values are converted to host order after whichever read succeeded.
 */
#include "core/internal/log.h"
#include "zelk_smart.h"

#include <fcntl.h>
#include <syslog.h>

#include "core/internal/fd.h"
#include "storage/internal/smart_blocks.h"

extern "C" int SmartDataRead(const char *szDevPath, ZELK_SMART_DATA *pValues,
                             ZELK_SMART_DATA *pThresholds)
{
    if (!szDevPath || !pValues) {
        syslog(LOG_ERR, "%s(%d) Bad parameter", "SmartDataRead", __LINE__);
        return -1;
    }
    ylib::UniqueFd fd(::open(szDevPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) {
        syslog(LOG_ERR, "%s(%d) open device %s fail", "SmartDataRead", __LINE__, szDevPath);
        return -1;
    }
    const ZELK_SMART_INTERFACE iface = SmartCommandInterfaceGet(szDevPath);
    char *values = reinterpret_cast<char *>(pValues);
    // The SAS interface counts as a failed read without being called, so on such a drive both
    // tries are false and the function ends with -1.
    auto readValues = [&] {
        return iface != sas_command_interface &&
               iface(fd.Get(), ZELK_SMART_CMD_READ_VALUES, values) == 0;
    };
    // A drive with SMART switched off answers after one enable.
    if (!readValues()) {
        if (SmartEnable(szDevPath, fd.Get()) != 0) {
            syslog(LOG_ERR, "%s(%d) enable smart %s fail", "SmartDataRead", __LINE__, szDevPath);
            return -1;
        }
        if (!readValues()) {
            syslog(LOG_ERR, "%s(%d) read value %s fail", "SmartDataRead", __LINE__, szDevPath);
            return -1;
        }
    }
    ylib::smart::ValuesToHostOrder(*pValues);
    // pThresholds may be null, which skips this step. By now pValues is already filled, so a -1
    // from here does not mean it was left untouched.
    if (pThresholds) {
        // The threshold block is accepted only when its bytes sum to 0 modulo 256.
        if (iface(fd.Get(), ZELK_SMART_CMD_READ_THRESHOLDS,
                  reinterpret_cast<char *>(pThresholds)) != 0 ||
            ylib::smart::Sum8(pThresholds, sizeof *pThresholds) != 0) {
            syslog(LOG_ERR, "%s(%d) read threshhold %s fail", "SmartDataRead", __LINE__,
                   szDevPath);
            return -1;
        }
    }
    return 0;
}
