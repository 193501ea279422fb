/*
 * Puts kPreferenceFolder in front of the open_basedir list in the PHP user settings. A value that
 * is empty or only a comment is written back empty, since a lone folder would start limiting PHP
 * to it.
 */
#include <string>

#include "updater/steps/internal/php_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_file.h"

extern "C" int UpdateAddNewPathToOpenBaseDir(void)
{
    using namespace updt::steps;
    const std::optional<std::string> value = ReadOpenBaseDir();
    if (!value) {
        return -1;
    }
    std::string next = TrimmedText(*value);
    if (next.empty() || next.front() == ';') {
        next.clear();
    } else {
        // A semicolon starts a comment in PHP's ini format: "/a:/b ; note" becomes "/a:/b".
        // Without one, find gives npos and the whole text stays.
        next = TrimmedText(next.substr(0, next.find(';')));
        // Once an item, the folder is not put in front a second time.
        if (!HasPathItem(next, kPreferenceFolder))
            next = std::string(kPreferenceFolder) + ":" + next;
    }
    int result = 0;
    if (YLIBCFileSetKeyValue(kPhpUserSettings, "open_basedir", next.c_str(), kPhpFormat) < 0) {
        STEP_LOG("Failed to set php configuration: [%s], zelkerr=[0x%04X %s:%d]", "open_basedir",
                 YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
        result = -1;
    }
    STEP_LOG_ERR_COLON("UpdateAddNewPathToOpenBaseDir", result);
    return result;
}
