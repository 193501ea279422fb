/*
 * Writes three PHP settings into kPhpUserSettings: two come from yes/no keys in YLIB_INFO_CONF,
 * and open_basedir comes from the old configuration at kOldPhpIni. While that old file exists all
 * three are overwritten; without it, only absent keys are filled in. A failed directory creation
 * or write makes the result -1, but the remaining keys are still tried.
 */
#include <string>
#include <strings.h>
#include <sys/types.h>
#include <unistd.h>

#include "updater/steps/internal/php_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_fs.h"
#include "ylib_info.h"

namespace {

using namespace updt::steps;

void LogMissing(const char *file, const char *key)
{
    STEP_LOG("YLIBCFileGetKeyValue() failed!! szFile=[%s], szKey=[%s], zelkerr=[0x%04X]", file,
             key, YLIBCErrorGetCode());
}

// "yes" as the key's value; absent answers absentYes.
bool InfoYes(const char *key, bool absentYes)
{
    char value[4096] = "";
    const int rc = YLIBCFileGetKeyValue(YLIB_INFO_CONF, key, value, sizeof value, 0);
    // Zero and negative results take the same path, so a read error also answers absentYes.
    if (rc <= 0) {
        LogMissing(YLIB_INFO_CONF, key);
        return absentYes;
    }
    return strcasecmp(value, "yes") == 0;
}

}  // namespace

extern "C" int UpgradePHPUserSetting(void)
{
    int result = 0;
    if (ZELKFSMkdirP("/usr/zelk/etc/php/", nullptr, 0, static_cast<uid_t>(-1), static_cast<gid_t>(-1),
                     -1) != 0) {
        STEP_LOG("%s", "mkdir fail for path /usr/zelk/etc/php/");
        result = -1;
    }
    // Without the old configuration (removed at the end of an earlier run)
    // the user settings are what that run made of it, and later steps have
    // changed them since: they stay.
    const bool fromOld = access(kOldPhpIni, F_OK) == 0;
    // Stays empty when the old file is gone or gives no value; the loop below can then write
    // open_basedir as an empty value.
    std::string openBaseDir;
    if (fromOld) {
        char value[4096] = "";
        if (YLIBCFileGetKeyValue(kOldPhpIni, "open_basedir", value, sizeof value, 0) > 0)
            openBaseDir = value;
        else
            LogMissing(kOldPhpIni, "open_basedir");
    }
    // With neither source key readable, register_globals becomes "Off" and apc.enabled becomes
    // "1". A stored "no" gives "Off" and "0", as does any other word than "yes".
    const struct {
        const char *key;
        std::string value;
    } keys[] = {
        {"register_globals", InfoYes("phpregisterglobal", false) ? "On" : "Off"},
        {"apc.enabled", InfoYes("php_cache_enabled", true) ? "1" : "0"},
        {"open_basedir", openBaseDir},
    };
    for (const auto &k : keys) {
        // Any nonzero answer keeps the key: a positive one shows a value, and after a negative one
        // it is unknown whether there is a value to lose.
        if (!fromOld && YLIBCFileGetKeyValue(kPhpUserSettings, k.key, nullptr, 0, 0) != 0)
            continue;
        if (YLIBCFileSetKeyValue(kPhpUserSettings, k.key, k.value.c_str(), kPhpFormat) < 0) {
            STEP_LOG("Failed to set php configuration: [%s], zelkerr=[0x%04X]", k.key,
                     YLIBCErrorGetCode());
            result = -1;
        }
    }
    STEP_LOG_ERR_COLON("UpgradePHPUserSetting", result);
    return result;
}
