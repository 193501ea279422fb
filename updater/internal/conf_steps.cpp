/*
 * Runs the configuration steps of an upgrade for one start-up event. ConfigUpgrade turns the event
 * name into its id and the version file's build number into an unsigned threshold, and refuses the
 * run if either is unusable. RunConfigTables then walks table A and, if asked, table B through
 * RunTable. Failures are gathered rather than stopping the walk, and the changed accounts are
 * rebuilt once after both tables.
 */
#include "updater/internal/conf_steps.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/internal/log.h"
#include "updater/steps/internal/account_cleanup.h"
#include "updater/steps/internal/step_files.h"
#include "ylib_error.h"
#include "ylib_file.h"

namespace updt {

namespace {

// The start-up events in the order their names are tried.
struct Event {
    const char *name;
    uint32_t id;
};
constexpr Event kEvents[] = {
    {"before_service_start", UPDT_EVENT_BEFORE_SERVICE_START},
    {"before_network_start", UPDT_EVENT_BEFORE_NETWORK_START},
    {"before_space_assemble", UPDT_EVENT_BEFORE_SPACE_ASSEMBLE},
    {"before_qlamd_start", UPDT_EVENT_BEFORE_QLAMD_START},
    {"all", UPDT_EVENT_ALL},
};

constexpr int kBuildSize = 64;

int RunTable(const UPDTCONFSTEP *pTable, uint32_t uOldBuild, uint32_t uEvent, bool *pWriteFailed)
{
    int result = 0;
    for (const UPDTCONFSTEP *pRow = pTable; pRow != nullptr && pRow->step != nullptr; ++pRow) {
        // Each step's failure is judged by what it left itself.
        YLIBCErrorSetCode(0);
        if (UPDTRunConfigStep(pRow, uOldBuild, uEvent) < 0) {
            result = -1;
            // The error code is read straight after the step, before another call can replace it.
            // The flag is only ever raised here, so the caller must start it at false.
            if (pWriteFailed != nullptr && updt::steps::IsWriteFailure(YLIBCErrorGetCode())) *pWriteFailed = true;
        }
    }
    return result;
}

// The build number as a 32-bit strtol reads it on the appliance, then taken
// as the unsigned number the thresholds are compared with.
uint32_t OldBuildOf(const char *szText)
{
    // Out-of-range text is clamped before the sign is dropped: "4294967295" becomes 2147483647,
    // while "-1" becomes 4294967295 and so compares as the highest build.
    long long value = std::strtoll(szText, nullptr, 10);
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<uint32_t>(static_cast<int32_t>(value));
}

} // namespace

int RunConfigTables(const UPDTCONFSTEP *pTableA, const UPDTCONFSTEP *pTableB, uint32_t uOldBuild,
                    uint32_t uEvent, int blTableB, bool *pWriteFailed)
{
    int result = RunTable(pTableA, uOldBuild, uEvent, pWriteFailed);
    // Table B runs even when table A had a failed step; its own failure only adds to the result.
    if (blTableB && RunTable(pTableB, uOldBuild, uEvent, pWriteFailed) < 0) result = -1;
    // This comes after both tables, and also after failed steps, so that accounts changed by the
    // steps that did succeed are still rebuilt.
    steps::RebuildChangedAccounts();
    return result;
}

int ConfigUpgrade(const char *szVersionFile, const char *szEvent, int blTableB,
                  const UPDTCONFSTEP *pTableA, const UPDTCONFSTEP *pTableB, bool *pWriteFailed)
{
    if (szVersionFile == nullptr || szVersionFile[0] == '\0' || szEvent == nullptr) {
        YLOG_ERR("bad parameters");
        return -1;
    }
    uint32_t uEvent = 0;
    for (const Event &e : kEvents)
        if (std::strcmp(szEvent, e.name) == 0) {
            uEvent = e.id;
            break;
        }
    // Zero stands for no match, so an id in kEvents must not be zero.
    if (uEvent == 0) {
        YLOG_ERR("bad parameters: %s", szEvent);
        return -1;
    }

    char szBuild[kBuildSize] = "";
    if (YLIBCFileGetKeyValue(szVersionFile, "buildnumber", szBuild, sizeof szBuild, 0) <= 0) {
        YLOG_ERR("failed to get buildnumber from %s", szVersionFile);
        return -1;
    }
    const uint32_t uOldBuild = OldBuildOf(szBuild);
    // Text without leading digits also converts to 0, so a garbled build number is refused here
    // along with a real zero.
    if (uOldBuild == 0) {
        YLOG_ERR("bad original version number: %s, event: %s", szBuild, szEvent);
        return -1;
    }
    YLOG_ERR("Original version number before upgrade: %s, event: %s", szBuild, szEvent);
    return RunConfigTables(pTableA, pTableB, uOldBuild, uEvent, blTableB, pWriteFailed) < 0 ? -1
                                                                                       : 0;
}

} // namespace updt
