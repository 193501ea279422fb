#include <cstdlib>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"

extern "C" int UpdatePhotoEadirPrivilege(void)
{
    // A literal command line with no stored text in it.
    if (system("/usr/bin/find /var/services/photo/ -type d -name @eaDir -exec /bin/chmod -R 777 "
               "\\\"{}\\\" \\;") != 0)
        return -1;
    STEP_LOG("%s", "UpdatePhotoEadirPrivilege");
    return 0;
}
