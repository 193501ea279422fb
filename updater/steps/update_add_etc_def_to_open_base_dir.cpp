/*
 * Adds /etc.defaults to PHP's open_basedir unless the setting is blank. An empty open_basedir sets
 * no limit in PHP, so adding a folder to it would switch the limit on and shut out other paths. A
 * setting that cannot be read is left alone and gives -1.
 */
#include <string>

#include "updater/steps/internal/php_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "zelk_service.h"

extern "C" int UpdateAddEtcDefToOpenBaseDir(void)
{
    using namespace updt::steps;
    const std::optional<std::string> value = ReadOpenBaseDir();
    if (!value) {
        STEP_LOG_ERR_EQ("UpdateAddEtcDefToOpenBaseDir", -1);
        return -1;
    }
    if (TrimmedText(*value).empty()) {
        STEP_LOG("%s", "user set open_basedir to empty, skip adding /etc.defaults");
        STEP_LOG_ERR_EQ("UpdateAddEtcDefToOpenBaseDir", 0);
        return 0;
    }
    if (ZELKServicePHPOpenBaseDirSet("/etc.defaults", 1) < 0)
        STEP_LOG("Failed to add php open_basedir: [%s], zelkerr=[0x%04X %s:%d]", "/etc.defaults",
                 YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
    // As on the appliance, the step reports -1 after its change too.
    STEP_LOG_ERR_EQ("UpdateAddEtcDefToOpenBaseDir", -1);
    return -1;
}
