#include <initializer_list>
#include <string>
#include <sys/types.h>

#include "core/internal/atomic_file.h"
#include "updater/steps/internal/step_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_fs.h"

extern "C" int UpdateBackupMailServerConf(void)
{
    constexpr const char *kOldConf = "/usr/zelk/etc/packages/MailServer/OldConf";
    if (ZELKFSMkdirP(kOldConf, nullptr, 0, static_cast<uid_t>(-1), static_cast<gid_t>(-1), -1) != 0)
        STEP_LOG("backup aliases failed.");
    // A file that is missing (or a folder that could not be made) is logged
    // too; the others are still copied. A copy that could not be written
    // (a full disk, a failing sync or rename) fails the step with the
    // first such code: its old settings would be lost for good once the
    // update is done, so the update is not.
    int unwritten = 0;
    for (const char *name : {"aliases", "main.cf", "master.cf", "dovecot.conf"}) {
        const std::string from = std::string("/usr/zelk/maildeck/etc/") + name;
        const std::string to = std::string(kOldConf) + "/" + name;
        const int rc = ylib::CopyFileContent(from.c_str(), to.c_str());
        if (rc == 0)
            continue;
        STEP_LOG("backup %s failed.", name);
        if (updt::steps::IsWriteFailure(rc) && unwritten == 0)
            unwritten = rc;
    }
    return unwritten != 0 ? updt::steps::FailedWrite(unwritten, __LINE__) : 0;
}
