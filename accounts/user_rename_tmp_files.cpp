#include <cstdio>
#include <string>
#include <syslog.h>
#include <unistd.h>

#include "accounts/internal/account_files.h"
#include "core/internal/atomic_file.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int USERIRenameTempFiles(void)
{
    for (const auto *f : zelk::user::kReplaceOrder) {
        if (access(f->temp, F_OK) != 0)
            continue;
        // The temporary file already carries the owner and mode the account
        // file must have: they were set before its first byte.
        // Each rename is synced before the next: a power cut keeps them in
        // their order.
        if (ylib::RenameIntoPlace(f->temp, f->target) != 0) {
            syslog(LOG_WARNING, "%s:%d rename %s file failed!", __FILE_NAME__, __LINE__, f->temp);
            YLIB_SET_ERR(YLIB_ERR_RENAME);
            return -1;
        }
    }
    return 0;
}
