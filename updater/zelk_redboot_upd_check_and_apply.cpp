#include <sys/wait.h>
#include <unistd.h>

#include "core/internal/child.h"
#include "core/internal/log.h"
#include "updt_flash.h"
#include "ylib_proc.h"

extern "C" int ZELKRedBootUpdCheckAndApply(void)
{
    // The script belongs to the patch, which is the current directory.
    if (access(UPDT_BOOT_SCRIPT, F_OK) != 0) {
        YLOG_ERR("%s(%d):No %s, skip bootloader update", __func__, __LINE__, UPDT_BOOT_SCRIPT);
        return 0;
    }
    int status;
    {
        ylib::child::SigchldGuard guard;
        status = YLIBCProcSystem("/bin/sh " UPDT_BOOT_SCRIPT);
    }
    if (status < 0) {
        YLOG_ERR("%s(%d):Execute %s Error", __func__, __LINE__, UPDT_BOOT_SCRIPT);
        return status;
    }
    // The script's own result does not decide the update; it is only noted.
    if (status != 0) {
        if (WIFSIGNALED(status))
            YLOG_ERR("%s(%d):%s ended by signal %d", __func__, __LINE__, UPDT_BOOT_SCRIPT,
                     WTERMSIG(status));
        else
            YLOG_ERR("%s(%d):%s exited with %d", __func__, __LINE__, UPDT_BOOT_SCRIPT,
                     WEXITSTATUS(status));
    }
    return 0;
}
