/*
 * Runs pvscan and folds each nonzero result of the tool runner into -1.
 */
#include "zelk_lvm.h"

#include "core/internal/log.h"
#include "storage/internal/tool_run.h"

extern "C" int ZELKLvmPVScan(void)
{
    const int rc = ylib::tool::Run({ZELK_LVM_LVM, "pvscan"});
    if (rc != 0) {
        YLOG_ERR("Failed to '%s pvscan', errno=[%d]", ZELK_LVM_LVM, rc);
        return -1;
    }
    return 0;
}
