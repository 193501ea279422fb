/*
 * Deletes a user's line from the rsync daemon's secrets file, which must exist. SecretKey builds
 * the key that finds the line, and the file's rights are set again afterwards.
 */
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <syslog.h>

#include "core/internal/log.h"
#include "services/internal/netbkp.h"
#include "ylib_file.h"
#include "zelk_netbkp.h"

int NetBackupDelSecret(const char *szUser)
{
    if (szUser == nullptr)
        return -1;
    struct stat st {};
    if (::stat(ZELK_RSYNCD_SECRETS, &st) != 0) {
        syslog(LOG_ERR, "%s %s(%d): stat(%s) failed! error_code[%d]=[%m]\n", __FILE_NAME__,
               __func__, __LINE__, ZELK_RSYNCD_SECRETS, errno);
        return -1;
    }
    const std::string key = ylib::netbkp::SecretKey(szUser);
    // Null in place of a new text asks for the line that starts with the key to be deleted. Only a
    // negative result counts as a failure, so 0 passes as success.
    const int r = YLIBCFileSetLine(ZELK_RSYNCD_SECRETS, key.c_str(), nullptr, YLIB_FILE_MATCH_HEAD);
    if (r < 0) {
        syslog(LOG_ERR,
               "%s %s(%d): YLIBCFileSetLine(szFile=[%s], szKey=[%s]) failed (Delete Failed)",
               __FILE_NAME__, __func__, __LINE__, ZELK_RSYNCD_SECRETS, key.c_str());
        return -1;
    }
    // The file's rights are the same after every change.
    ylib::netbkp::FixSecretsRights();
    return 0;
}
