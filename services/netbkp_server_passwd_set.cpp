/*
 * Adds, changes or deletes a backup user together with its secret. The arguments are checked
 * first, then the rsync daemon is stopped if BlZELKNetBkpUseRsyncdConf returns 1, the files are
 * changed and the daemon is started again. ChangeBackupUser updates the allowed users, the
 * configuration's secrets file line and the secret, in that order. The result is that of the
 * change alone: a daemon that fails to stop or start is only logged.
 */
#include <syslog.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "services/internal/netbkp.h"
#include "core/internal/rc_script.h"
#include "ylib_file.h"
#include "zelk_netbkp.h"

namespace {

// Each kind needs only what it uses: an add may come without the old name, a delete without the
// new name and the secret. An unknown kind is refused here, before the daemon or a file is
// touched.
bool SecretKindArgsGiven(const char *szOld, const char *szNew, const char *szSecret, int kind)
{
    switch (kind) {
    case ZELK_NETBKP_ADD:
        return szNew != nullptr && szSecret != nullptr;
    case ZELK_NETBKP_MODIFY:
        return szOld != nullptr && szNew != nullptr && szSecret != nullptr;
    case ZELK_NETBKP_DELETE:
        return szOld != nullptr;
    default:
        return false;
    }
}

// Adds the secrets file line to the rsync configuration only when the lookup returns 0, so that
// repeated changes do not pile up copies of it.
int EnsureSecretsFileLine()
{
    char line[256] = {};
    const int found = YLIBCFileGetLine(ZELK_RSYNCD_CONF, ylib::netbkp::kSecretsFileLine, line,
                                       sizeof line, 0);
    if (found < 0) {
        syslog(LOG_ERR, "%s %s(%d): YLIBCFileGetLine(szFile=[%s], szKey=[%s]) failed",
               __FILE_NAME__, __func__, __LINE__, ZELK_RSYNCD_CONF, ylib::netbkp::kSecretsFileLine);
        return -1;
    }
    if (found == 0 && YLIBCFileAddLine(ZELK_RSYNCD_CONF, nullptr, ylib::netbkp::kSecretsFileLine,
                                       YLIB_FILE_INSERT_AFTER) <= 0) {
        syslog(LOG_ERR, "%s %s(%d): YLIBCFileAddLine(szFile=[%s], szLine=[%s]) failed",
               __FILE_NAME__, __func__, __LINE__, ZELK_RSYNCD_CONF, ylib::netbkp::kSecretsFileLine);
        return -1;
    }
    return 0;
}

// Stops at the first step that fails and does not undo the earlier ones: a user may already be in
// the allowed list when writing the secret fails.
int ChangeBackupUser(const char *szOld, const char *szNew, const char *szSecret, int kind)
{
    if (NetBackupSetAuthUser(szOld, szNew, kind) < 0)
        return -1;
    if (EnsureSecretsFileLine() < 0)
        return -1;
    if (kind == ZELK_NETBKP_DELETE)
        return NetBackupDelSecret(szOld) < 0 ? -1 : 0;
    // An add passes null as the old user even if the caller gave one, so that name plays no part
    // in it.
    return NetBackupSetRsyncdSecrets(kind == ZELK_NETBKP_ADD ? nullptr : szOld, szNew, szSecret) < 0
               ? -1
               : 0;
}

} // namespace

int ZELKNetBackupSetServerPasswd(const char *szOldUser, const char *szNewUser,
                                 const char *szSecret, int kind)
{
    if (!SecretKindArgsGiven(szOldUser, szNewUser, szSecret, kind)) {
        syslog(LOG_ERR, "%s %s(%d) : bad parameters", __FILE_NAME__, __func__, __LINE__);
        return -1;
    }
    // A name the kind does not need may be null, and it stays null instead of going through
    // LineUser.
    const char *oldUser = szOldUser != nullptr ? ylib::netbkp::LineUser(szOldUser) : nullptr;
    const char *newUser = szNewUser != nullptr ? ylib::netbkp::LineUser(szNewUser) : nullptr;

    // Set only when the stop did not report a failure, so the start at the end is tried only for a
    // daemon stopped here.
    bool stopped = false;
    if (BlZELKNetBkpUseRsyncdConf() == 1) {
        if (ylib::rc::RunRcScript(ylib::netbkp::kRsyncdScript, "stop") < 0)
            syslog(LOG_ERR, "%s %s(%d): failed to stop S84rsyncd.sh.", __FILE_NAME__, __func__,
                   __LINE__);
        else
            stopped = true;
    }
    const int rc = ChangeBackupUser(oldUser, newUser, szSecret, kind);
    // A daemon stopped for the change is started again whatever the change
    // came to: a failed step must not leave the backup server down.
    if (rc == 0 || stopped)
        ::sleep(2);
    if (stopped && ylib::rc::RunRcScript(ylib::netbkp::kRsyncdScript, "start") < 0)
        syslog(LOG_ERR, "%s:%d(%s): failed to start S84rsyncd.sh.", __FILE_NAME__, __LINE__,
               __func__);
    return rc;
}
