#include <sys/wait.h>

#include "core/internal/child.h"
#include "core/internal/log.h"
#include "updt_flash.h"
#include "ylib_proc.h"

extern "C" int UPDTExecute(const char *szCmd)
{
    if (szCmd == nullptr)
        return -1;
    int status;
    {
        // The shell's status must stay collectable whatever the caller did
        // with SIGCHLD.
        ylib::child::SigchldGuard guard;
        status = YLIBCProcSystem(szCmd);
    }
    if (status == -1) {
        YLOG_ERR("%s(%d): failed to execute cmd=[%s], ret = %d", __func__, __LINE__, szCmd, -1);
        return -1;
    }
    // A command that a signal ended did not do its work.
    if (WIFSIGNALED(status)) {
        YLOG_ERR("%s(%d): failed to execute cmd=[%s], killed by signal %d", __func__, __LINE__,
                 szCmd, WTERMSIG(status));
        return -1;
    }
    const int exitStatus = WEXITSTATUS(status);
    if (exitStatus != 0) {
        YLOG_ERR("%s(%d): failed to execute cmd=[%s], ret = %d", __func__, __LINE__, szCmd,
                 exitStatus);
        return -1;
    }
    return 0;
}
