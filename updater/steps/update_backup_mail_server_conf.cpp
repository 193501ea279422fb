#include <initializer_list>
#include <string>
#include <sys/types.h>

#include "core/internal/atomic_file.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_fs.h"

extern "C" int UpdateBackupMailServerConf(void)
{
    constexpr const char *kOldConf = "/usr/zelk/etc/packages/MailServer/OldConf";
    if (ZELKFSMkdirP(kOldConf, nullptr, 0, static_cast<uid_t>(-1), static_cast<gid_t>(-1), -1) != 0)
        STEP_LOG("backup aliases failed.");
    // A file that is missing is logged too; the others are still copied.
    for (const char *name : {"aliases", "main.cf", "master.cf", "dovecot.conf"}) {
        const std::string from = std::string("/usr/zelk/maildeck/etc/") + name;
        const std::string to = std::string(kOldConf) + "/" + name;
        if (ylib::CopyFileContent(from.c_str(), to.c_str()) != 0)
            STEP_LOG("backup %s failed.", name);
    }
    return 0;
}
