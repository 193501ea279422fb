/*
 * Finds a user's line in the rsync daemon's secrets file and copies the text after its first colon
 * to the caller. The line buffer can hold the secret, so each way out after the lookup wipes it.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <syslog.h>
#include <vector>

#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "services/internal/netbkp.h"
#include "ylib_file.h"
#include "zelk_netbkp.h"

int ZELKNetBackupGetServerPasswd(const char *szUser, char *szOut, int cbOut)
{
    if (szUser == nullptr || szOut == nullptr || cbOut < 0)
        return -1;
    const std::string key = ylib::netbkp::SecretKey(szUser);
    std::vector<char> line(ZELK_NETBKP_SECRET_LINE_MAX + 1, '\0');
    int found;
    {
        ylib::ErrorStateKeeper keep; // only the texts below report this
        found = YLIBCFileGetLine(ZELK_RSYNCD_SECRETS, key.c_str(), line.data(),
                                 static_cast<int>(line.size()), YLIB_FILE_MATCH_HEAD);
    }
    if (found <= 0) {
        syslog(LOG_ERR, "%s(%d):can not get rsync server password! ", __func__, __LINE__);
        explicit_bzero(line.data(), line.size());
        return -1;
    }
    // The first colon ends the user name, so a secret may contain colons itself.
    const char *colon = std::strchr(line.data(), ':');
    if (colon == nullptr) {
        syslog(LOG_ERR, "%s(%d): %s format error! ", __func__, __LINE__, ZELK_RSYNCD_SECRETS);
        explicit_bzero(line.data(), line.size());
        return -1;
    }
    const char *secret = colon + 1;
    // Leaves the line end out of the secret: "bob:pw\r\n" gives a length of 2.
    const size_t len = std::strcspn(secret, "\r\n");
    // A secret longer than cbOut - 1 characters is cut to fit and the result is still 0; with
    // cbOut 0 nothing is written.
    if (cbOut > 0)
        std::snprintf(szOut, static_cast<size_t>(cbOut), "%.*s", static_cast<int>(len), secret);
    explicit_bzero(line.data(), line.size());
    return 0;
}
