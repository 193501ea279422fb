#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_proc.h"

// find runs without a shell and hands each side folder to chmod as an
// argument of its own: braces quoted for a shell reached chmod with the
// quote characters in the path, so no mode ever changed.
extern "C" int UpdatePhotoEadirPrivilege(void)
{
    const char *const argv[] = {"/usr/bin/find", "/var/services/photo/", "-type", "d",
                                "-name",         "@eaDir",               "-exec", "/bin/chmod",
                                "-R",            "777",                  "{}",    ";",
                                nullptr};
    if (YLIBCProcExecArgv(argv[0], const_cast<char *const *>(argv), 1) != 0) return -1;
    STEP_LOG("%s", "UpdatePhotoEadirPrivilege");
    return 0;
}
