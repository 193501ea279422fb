#include <iterator>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "accounts/internal/account_files.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int USERIRemoveTempFiles(void)
{
    int result = 0;
    // The first of the rename order goes last: with it gone, the open takes
    // what is left for whole files of a dump stopped among its renames.
    const auto &order = zelk::user::kReplaceOrder;
    for (auto it = std::rbegin(order); it != std::rend(order); ++it) {
        const auto *f = *it;
        struct stat st {};
        if (lstat(f->temp, &st) != 0)
            continue;
        if (unlink(f->temp) != 0) {
            syslog(LOG_WARNING, "%s:%d remove %s file failed!", __FILE_NAME__, __LINE__, f->temp);
            YLIB_SET_ERR(0x3900);
            result = -1;
        }
    }
    return result;
}
