/*
 * Applies removals and additions to the FTP chroot list in one rewrite: a filter decides which old
 * names stay, and what is then left in added is appended. A missing file is created from added
 * alone.
 */
#include <cerrno>
#include <string>

#include "core/internal/atomic_file.h"
#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "shares/ftp_chroot_replace.h"
#include "shares/internal/ftp_chroot.h"
#include "zelk_ftputil.h"

int zelk::share::ReplaceChrootUsers(const YLIBSZLIST *removed, PYLIBSZLIST added)
{
    if (added == nullptr || !ylib::ftp::NamesFitLines(added)) {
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
        for (int i = 0; i < added->nItem; ++i)
            content += std::string(YLIBCSzListGet(added, i)) + "\n";
        const int rc = ylib::CreateNewFile(ZELK_FTP_CHROOT_FILE, content);
        if (rc != 0) {
            YLIB_SET_ERR(rc);
            return -1;
        }
        return 0;
    }
    // The test against removed comes first: a name in both lists is dropped here but stays in
    // added, so it is written back in its new spelling.
    auto keep = [removed, added](const std::string &name) {
        if (removed != nullptr && YLIBCSzListCaseFind(removed, name.c_str()) >= 0)
            return false;
        // Loops because added may hold the name more than once, for instance in different case.
        for (int at; (at = YLIBCSzListCaseFind(added, name.c_str())) >= 0;)
            YLIBCSzListRemove(added, at);
        return true;
    };
    return ylib::ftp::RewriteChroot(old.Get(), keep, added);
}
