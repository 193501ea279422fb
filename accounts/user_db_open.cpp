#include <sys/stat.h>
#include <unistd.h>

#include "accounts/internal/account_files.h"
#include "accounts/internal/live_db_open.h"
#include "zelk_user.h"

namespace {

// The dump makes the first temporary file of its rename order before the
// others and renames it first, once all five are whole: with it gone and
// others left, a dump was stopped among its renames, and renaming the rest
// finishes it. (A dump stopped while writing leaves the first one; its
// files are made afresh by the next dump.)
void FinishStoppedUserDump()
{
    namespace zu = zelk::user;
    struct stat st {};
    if (lstat(zu::kReplaceOrder[0]->temp, &st) == 0) return;
    bool left = false;
    for (const auto *f : zu::kReplaceOrder) {
        if (lstat(f->temp, &st) != 0) continue;
        // Only files a dump of this user made: never a planted link.
        if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1) return;
        left = true;
    }
    if (left) USERIRenameTempFiles();
}

}  // namespace

extern "C" PZELKUSERDB ZELKUserDBOpen(void)
{
    FinishStoppedUserDump();
    return zelk::user::OpenLiveDb(ZELK_USERDB_BASE, "user", USERIDBTablesOpen,
                                  ZELKUserDBCheckAndRebuild, ZELKUserDBRebuild, ZELKUserDBClose);
}
