#include <cerrno>
#include <string>

#include "core/internal/atomic_file.h"
#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "shares/internal/ftp_chroot.h"
#include "zelk_ftputil.h"

int ZELKFTPAddChrootUser(PYLIBSZLIST pslUsers)
{
    if (pslUsers == nullptr || !ylib::ftp::NamesFitLines(pslUsers)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::UniqueFile old(std::fopen(ZELK_FTP_CHROOT_FILE, "re"));
    if (!old) {
        if (errno != ENOENT) {
            YLIB_SET_ERR(YLIB_ERR_OPEN);
            return -1;
        }
        std::string content;
        for (int i = 0; i < pslUsers->nItem; ++i)
            content += std::string(YLIBCSzListGet(pslUsers, i)) + "\n";
        const int rc = ylib::CreateNewFile(ZELK_FTP_CHROOT_FILE, content);
        if (rc != 0) {
            YLIB_SET_ERR(rc);
            return -1;
        }
        return 0;
    }
    // A name already listed stays once, in its old spelling; it leaves the
    // caller's list so that it is not appended again.
    auto keep = [pslUsers](const std::string &name) {
        for (int at; (at = YLIBCSzListCaseFind(pslUsers, name.c_str())) >= 0;)
            YLIBCSzListRemove(pslUsers, at);
        return true;
    };
    return ylib::ftp::RewriteChroot(old.Get(), keep, pslUsers);
}
