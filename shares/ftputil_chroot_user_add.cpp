#include "shares/ftp_chroot_replace.h"
#include "zelk_ftputil.h"

int ZELKFTPAddChrootUser(PYLIBSZLIST pslUsers)
{
    // A name already listed stays once, in its old spelling; it leaves the
    // caller's list so that it is not appended again.
    return zelk::share::ReplaceChrootUsers(nullptr, pslUsers);
}
