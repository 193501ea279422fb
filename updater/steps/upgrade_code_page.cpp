/*
 * Turns two code page keys into language codes through UpgradeCodePageByKey, then removes
 * codepage_apple. The result is 0 whatever the single steps did.
 */
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_file.h"
#include "ylib_info.h"

extern "C" int UpgradeCodePage(void)
{
    UpgradeCodePageByKey("codepage");
    UpgradeCodePageByKey("codepage_mediaservice");
    YLIBCFileRemoveKey(YLIB_INFO_CONF, "codepage_apple");
    STEP_LOG("%s", "UpgradeCodePage");
    return 0;
}
