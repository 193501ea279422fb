#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "core/internal/atomic_file.h"
#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "core/internal/secret_buffer.h"
#include "services/internal/netbkp.h"
#include "ylib_file.h"
#include "zelk_netbkp.h"

namespace {

// A missing secrets file is made whole with its one line. Its rights are
// given before the first byte, so no one outside group 25 can ever read the
// secret, not even while it is being written; O_EXCL and O_NOFOLLOW never
// take over a file or link someone planted meanwhile.
int CreateSecretsFile(const std::string &line)
{
    ylib::UniqueFd fd(::open(ZELK_RSYNCD_SECRETS,
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.Valid()) {
        syslog(LOG_ERR, "%s %s(%d): fopen(%s, \"w\") failed! error_code[%d]=[%m]", __FILE_NAME__,
               __func__, __LINE__, ZELK_RSYNCD_SECRETS, errno);
        return -1;
    }
    const std::string content = line + "\n";
    bool ok = ::fchown(fd.Get(), 0, ZELK_RSYNCD_SECRETS_GID) == 0 &&
              ::fchmod(fd.Get(), ZELK_RSYNCD_SECRETS_MODE) == 0;
    for (size_t at = 0; ok && at < content.size();) {
        const ssize_t n = ::write(fd.Get(), content.data() + at, content.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        at += ok ? static_cast<size_t>(n) : 0;
    }
    ok = ok && ::fsync(fd.Get()) == 0;
    ok = fd.Close() && ok;
    explicit_bzero(const_cast<char *>(content.data()), content.size());
    if (!ok) {
        syslog(LOG_ERR, "%s: %s(%d) - writing %s failed! error_code[%d]=[%m]", __FILE_NAME__,
               __func__, __LINE__, ZELK_RSYNCD_SECRETS, errno);
        ::unlink(ZELK_RSYNCD_SECRETS);
        return -1;
    }
    // A name the folder's sync could not make lasting is taken back: the
    // file is there whole or not at all, and the retry makes it.
    if (!ylib::SyncFolderOf(ZELK_RSYNCD_SECRETS)) {
        ::unlink(ZELK_RSYNCD_SECRETS);
        return -1;
    }
    return 0;
}

int ChangeSecretLine(const char *szOldUser, const char *szNewUser, const std::string &line)
{
    struct stat st {};
    if (::stat(ZELK_RSYNCD_SECRETS, &st) != 0) {
        if (errno == ENOENT)
            return CreateSecretsFile(line);
        syslog(LOG_ERR, "%s %s(%d): stat(%s) failed! error_code[%d]=[%m]", __FILE_NAME__,
               __func__, __LINE__, ZELK_RSYNCD_SECRETS, errno);
        return -1;
    }
    // The user's line takes the secret: 1 when there was one, 0 when not.
    auto setLineOf = [&](const char *szUser) {
        const std::string key = ylib::netbkp::SecretKey(szUser);
        const int r = YLIBCFileSetLine(ZELK_RSYNCD_SECRETS, key.c_str(), line.c_str(),
                                       YLIB_FILE_MATCH_HEAD);
        if (r < 0)
            syslog(LOG_ERR, "%s %s(%d):can not set %s's password", __FILE_NAME__, "ChangeSecretLine",
                   __LINE__, szUser);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    };
    // No line of the old user: the new user's own line takes the secret,
    // and only a user without one gets a line added, so that a change made
    // once already (by a run cut short, say) leaves one line per user.
    for (const char *user : {szOldUser, szNewUser}) {
        if (user == nullptr)
            continue;
        const int set = setLineOf(user);
        if (set != 0)
            return set > 0 ? 0 : -1;
    }
    if (YLIBCFileAddLine(ZELK_RSYNCD_SECRETS, nullptr, line.c_str(), YLIB_FILE_INSERT_AFTER) <= 0) {
        syslog(LOG_ERR, "%s %s(%d):can not add %s's password", __FILE_NAME__, __func__, __LINE__,
               szNewUser);
        return -1;
    }
    return 0;
}

} // namespace

int NetBackupSetRsyncdSecrets(const char *szOldUser, const char *szNewUser, const char *szSecret)
{
    if (szNewUser == nullptr || szSecret == nullptr || !ylib::netbkp::UserFitsLine(szNewUser) ||
        (szOldUser != nullptr && !ylib::netbkp::UserFitsLine(szOldUser)) ||
        std::strpbrk(szSecret, "\r\n") != nullptr) {
        syslog(LOG_ERR, "%s %s(%d) : bad argument", __FILE_NAME__, __func__, __LINE__);
        return -1;
    }
    std::string line;
    const ylib::StringWiper wipeLine(line);
    line = std::string(ylib::netbkp::LineUser(szNewUser)) + ":" + szSecret;
    if (line.size() > ZELK_NETBKP_SECRET_LINE_MAX) {
        syslog(LOG_ERR, "%s %s(%d) : bad argument", __FILE_NAME__, __func__, __LINE__);
        return -1;
    }
    const int rc = ChangeSecretLine(szOldUser, szNewUser, line);
    // Whatever happened above, the file (when there is one) keeps the
    // rights only the daemon's group may read it with.
    if (::access(ZELK_RSYNCD_SECRETS, F_OK) == 0)
        ylib::netbkp::FixSecretsRights();
    return rc;
}
