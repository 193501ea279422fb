/*
 * Saves the FTP switch under "runftpd" before running the script, so a failed save leaves the
 * daemon as it was.
 */
#include "core/internal/log.h"
#include "core/internal/rc_script.h"
#include "ylib_info.h"
#include "zelk_service.h"

int ZELKServiceFTPEnable(int op)
{
    if (op != 0 && op != 1) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (YLIBCINFOSetKeyValue("runftpd", op == 1 ? "yes" : "no") != 0)
        return -1;
    const int status = ylib::rc::RunRcScriptNamed("S99ftpd.sh", op == 1 ? "start" : "stop");
    // Only a negative script status counts as failure.
    return status < 0 ? -1 : 0;
}
