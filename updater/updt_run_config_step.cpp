#include "core/internal/log.h"
#include "updt_confstep.h"

extern "C" int UPDTRunConfigStep(const UPDTCONFSTEP *pRow, uint32_t uOldBuild, uint32_t uEvent)
{
    if (pRow == nullptr) return -1;
    // The row that ends a table has nothing to run.
    if (pRow->step == nullptr) return 0;
    // Thresholds are unsigned: an old build read as a negative number is
    // above every one of them, so only the rows for every build run.
    const bool blEvent = uEvent == UPDT_EVENT_ALL || uEvent == pRow->event;
    const bool blBuild = pRow->threshold == 0 || uOldBuild <= pRow->threshold;
    if (!blEvent || !blBuild) return 0;

    if (pRow->threshold == 0) {
        if (pRow->step() >= 0) return 0;
        YLOG_ERR("failed to update config for version: %d", static_cast<int>(uOldBuild));
        return -1;
    }
    YLOG_ERR("update config for version: %d", static_cast<int>(pRow->threshold));
    return pRow->step() < 0 ? -1 : 0;
}
