/*
 * Takes kPreferenceFolder out of PHP's open_basedir when it is listed beside other folders. The
 * stored value is read and trimmed, then tested for the folder, and only then changed through the
 * service library.
 */
#include <string>

#include "updater/steps/internal/php_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "zelk_service.h"

extern "C" int UpdateUsrZelkEtcPreference(void)
{
    using namespace updt::steps;
    const std::optional<std::string> value = ReadOpenBaseDir();
    if (!value) {
        YLIBCFileSetKeyValue(kPhpUserSettings, "open_basedir", "", kPhpFormat);
        return -1;
    }
    const std::string trimmed = TrimmedText(*value);
    // A value that is empty or starts with a comment holds no list to work on.
    if (trimmed.empty() || trimmed.front() == ';')
        return -1;
    // Only an item beside others goes: the folder alone stays, since an
    // empty value would lift the restriction altogether.
    const std::string item = trimmed.substr(0, trimmed.find(';'));
    // Items are separated by ':', so a list without one has a single folder.
    if (!HasPathItem(item, kPreferenceFolder) || item.find(':') == std::string::npos)
        return 0;
    STEP_LOG_ERR_COLON("UpdateUsrZelkEtcPreference", -1);
    if (ZELKServicePHPOpenBaseDirSet(kPreferenceFolder, 0) < 0)
        STEP_LOG("Failed to set php configuration: [%s], zelkerr=[0x%04X %s:%d]", "open_basedir",
                 YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
    return -1;
}
