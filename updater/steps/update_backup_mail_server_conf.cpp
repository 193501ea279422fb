#include <initializer_list>
#include <cstdlib>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_proc.h"

extern "C" int UpdateBackupMailServerConf(void)
{
    constexpr const char *kOldConf = "/usr/zelk/etc/packages/MailServer/OldConf/";
    // A literal command line with no outside text in it.
    if (system("/bin/mkdir -p /usr/zelk/etc/packages/MailServer/OldConf > /dev/null 2>&1") != 0)
        STEP_LOG("backup aliases failed.");
    struct Copy {
        const char *file, *name;
    };
    // A file that is missing (cp exits 1) is logged too; the others are
    // still copied.
    for (const Copy &c : {Copy{"/usr/zelk/maildeck/etc/aliases", "aliases"},
                          Copy{"/usr/zelk/maildeck/etc/main.cf", "main.cf"},
                          Copy{"/usr/zelk/maildeck/etc/master.cf", "master.cf"},
                          Copy{"/usr/zelk/maildeck/etc/dovecot.conf", "dovecot.conf"}})
        if (YLIBCProcExec("/bin/cp", c.file, kOldConf, nullptr) != 0)
            STEP_LOG("backup %s failed.", c.name);
    return 0;
}
