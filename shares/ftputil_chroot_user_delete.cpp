/*
 * Removes the names in the caller's list from the FTP chroot list, through a rewrite that is given
 * a test for the names to keep and nothing to append.
 */
#include <cerrno>
#include <cstring>
#include <syslog.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "shares/internal/ftp_chroot.h"
#include "zelk_ftputil.h"

int ZELKFTPDeleteChrootUser(PYLIBSZLIST pslUsers)
{
    if (pslUsers == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::UniqueFile old(std::fopen(ZELK_FTP_CHROOT_FILE, "re"));
    if (!old) {
        // Without a list file there is nobody to remove, so this is a success.
        if (errno == ENOENT)
            return 0;
        syslog(LOG_ERR, "%s(%d) fopen failed!! err=[%s]\n", "ZELKFTPDeleteChrootUser", __LINE__,
               std::strerror(errno));
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    auto keep = [pslUsers](const std::string &name) {
        return YLIBCSzListCaseFind(pslUsers, name.c_str()) < 0;
    };
    return ylib::ftp::RewriteChroot(old.Get(), keep, nullptr);
}
