#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "updater/steps/internal/php_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_file.h"

extern "C" int UpdatePHPUserSettingSafeModeExecDir(void)
{
    using namespace updt::steps;
    int result = 0;
    // The old configuration is gone after an earlier run: the value that
    // run wrote stays.
    if (access(kOldPhpIni, F_OK) != 0 &&
        YLIBCFileGetKeyValue(kPhpUserSettings, "safe_mode_exec_dir", nullptr, 0, 0) > 0) {
        STEP_LOG_ERR_COLON("UpdatePHPUserSettingSafeModeExecDir", result);
        return result;
    }
    char value[4096] = "";
    if (YLIBCFileGetKeyValue(kOldPhpIni, "safe_mode_exec_dir", value, sizeof value, 0) <= 0) {
        STEP_LOG("YLIBCFileGetKeyValue() failed!! szKey=[%s], zelkerr=[0x%04X %s:%d]",
                 "safe_mode_exec_dir", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
        snprintf(value, sizeof value, "%s", "/usr/zelk/bin");
    }
    // The key writer keeps a found line's own key text, blank before the
    // "=" included, and adds the format's: a value already there is left.
    char current[4096] = "";
    if (YLIBCFileGetKeyValue(kPhpUserSettings, "safe_mode_exec_dir", current, sizeof current, 0) >
            0 &&
        strcmp(current, value) == 0) {
        STEP_LOG_ERR_COLON("UpdatePHPUserSettingSafeModeExecDir", result);
        return result;
    }
    if (YLIBCFileSetKeyValue(kPhpUserSettings, "safe_mode_exec_dir", value, "%s = %s\n") < 0) {
        STEP_LOG("Failed to set php configuration: [%s], zelkerr=[0x%04X %s:%d]",
                 "safe_mode_exec_dir", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
        result = -1;
    }
    STEP_LOG_ERR_COLON("UpdatePHPUserSettingSafeModeExecDir", result);
    return result;
}
