/*
 * Mends the PHP user settings in three steps: it completes the last line, resets an open_basedir
 * that is absent or has display_errors run into it, and adds display_errors as Off when that key
 * is absent. Only a failure of the first step gives -1; the later ones are logged and the step
 * goes on.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "updater/steps/internal/php_files.h"
#include "updater/steps/internal/step_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_file.h"

namespace {

using namespace updt::steps;

// A file whose last line lacks its line end gets one, so that a key added
// after it starts a line of its own. false when it cannot be opened.
bool EndWithLineEnd()
{
    // "a+" creates the file when it is absent and allows both the read of the last byte and the
    // append.
    FilePtr fp(fopen(kPhpUserSettings, "a+"));
    if (!fp) {
        STEP_LOG("%s", "Error message: %m");
        return false;
    }
    struct stat st {};
    if (fstat(fileno(fp.get()), &st) == 0 && st.st_size > 0 &&
        fseek(fp.get(), -1, SEEK_END) == 0 && fgetc(fp.get()) != '\n') {
        STEP_LOG("%s", "No end of line, add it\n");
        fputc('\n', fp.get());
    }
    // release() keeps FilePtr from closing the stream a second time; fclose also reports a failed
    // flush of the added byte.
    return fclose(fp.release()) == 0;
}

}  // namespace

extern "C" int UpdatePHPUserSettingDisplayErrors(void)
{
    if (!EndWithLineEnd())
        return -1;
    char value[4096] = "";
    const int rc = YLIBCFileGetKeyValue(kPhpUserSettings, "open_basedir", value, sizeof value, 0);
    // -1 leaves the line alone; 0 to 2 reset it and tell the log why.
    int errorCase = -1;
    if (rc <= 0) {
        errorCase = 0;
    } else {
        // "/tmp:display_errors" is case 1, the bare key name as last path; "/tmpdisplay_errors=
        // Off" is case 2, a whole setting joined on.
        const char *last = strrchr(value, ':');
        if (last != nullptr && strcmp(last + 1, "display_errors") == 0)
            errorCase = 1;
        else if (strstr(value, "display_errors= Off") != nullptr)
            errorCase = 2;
    }
    if (errorCase >= 0) {
        STEP_LOG("Reset [%s], errorCase: %d", "open_basedir", errorCase);
        if (YLIBCFileSetLine(kPhpUserSettings, "open_basedir", "open_basedir = ", 0) < 0)
            STEP_LOG("Failed to set php configuration: [%s], zelkerr=[0x%04X]", "open_basedir",
                     YLIBCErrorGetCode());
    }
    const int shown = YLIBCFileGetKeyValue(kPhpUserSettings, "display_errors", nullptr, 0, 0);
    // Only a result of 0 adds the key, so a value the user has set is kept.
    if (shown == 0) {
        if (YLIBCFileSetKeyValue(kPhpUserSettings, "display_errors", "Off", kPhpFormat) < 0)
            STEP_LOG("Failed to set php configuration: [%s], zelkerr=[0x%04X]",
                     "display_errors", YLIBCErrorGetCode());
    } else if (shown < 0) {
        STEP_LOG("Get key [%s] fail, zelkerr=[0x%04X]", "display_errors", YLIBCErrorGetCode());
    }
    STEP_LOG_ERR_COLON("UpdatePHPUserSettingDisplayErrors", 0);
    return 0;
}
