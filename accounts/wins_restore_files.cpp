/*
 * Undoes a join from the ".bak" copies lying beside the files. The Samba configuration gets back
 * one section, under the smb lock and only when its backup exists; three more files are each
 * renamed back or removed. A failed step sets the result to -1 but does not stop the later ones,
 * so one call restores as much as it can.
 */
#include <cerrno>
#include <initializer_list>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "accounts/internal/join_steps.h"
#include "core/internal/log.h"
#include "shares/share_db.h"
#include "ylib_lock.h"
#include "zelk_wins.h"

extern "C" int WINIRestoreFiles(void)
{
    int result = 0;
    if (access(ZELK_SMB_CONF ".bak", F_OK) == 0) {
        // Only the section the join edits goes back: a share changed by
        // another writer meanwhile survives the failed join.
        if (YLIBCFileLock(YLIB_LOCK_SMB | YLIB_LOCK_EX | YLIB_LOCK_NB, 10) != 0) {
            YLOG_ERR("lock file failed");
            result = -1;
        } else {
            if (zelk::wins::JoinRestoreGlobal(ZELK_SMB_CONF, ZELK_SMB_CONF ".bak") != 0) {
                result = -1;
            } else if (zelk::share::MarkShareDbStale() != 0) {
                // The share database keeps this section too.
                YLOG_ERR("Failed to mark the share database out of date, zelkerr=0x%04X",
                         YLIBCErrorGetCode());
                result = -1;
            }
            YLIBCFileUnlock(YLIB_LOCK_SMB);
        }
    }
    // A file without a backup is removed, and one that is already gone (ENOENT) counts as done.
    for (const char *path : {ZELK_WORKGROUP_FILE, ZELK_DOMAIN_USER, ZELK_DOMAIN_GROUP}) {
        const std::string bak = std::string(path) + ".bak";
        if (access(bak.c_str(), F_OK) == 0) {
            // The rename uses up the backup: a further call without a new one takes the other
            // branch and removes the file.
            if (std::rename(bak.c_str(), path) != 0) {
                YLOG_ERR("rename(%s) failed. errno=%m", bak.c_str());
                result = -1;
            }
        } else if (unlink(path) != 0 && errno != ENOENT) {
            YLOG_ERR("unlink(%s) failed. errno=%m", path);
            result = -1;
        }
    }
    return result;
}
