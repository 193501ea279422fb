#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/fd_io.h"
#include "core/internal/ifname.h"
#include "core/internal/log.h"
#include "shares/internal/pppoe.h"
#include "ylib_file.h"
#include "zelk_service.h"

namespace {

// Wipes the secrets line however the writer leaves.
struct Wiped {
    std::string text;
    ~Wiped() { explicit_bzero(text.data(), text.size()); }
};

bool WriteConfKey(const char *szKey, const char *szValue)
{
    if (YLIBCFileSetKeyValue(ZELK_PPPOE_CONF, szKey, szValue, "%s=%s\n") < 0) {
        syslog(LOG_ERR, "%s (%d) Failed to edit %s", "ZELKServicePPPoEConfSet", __LINE__,
               ZELK_PPPOE_CONF);
        return false;
    }
    return true;
}

// The secrets file replaced by one holding only the line: written into its
// temporary file, which is its owner's alone from the moment it exists,
// synced, then renamed over the old one.
int WriteSecrets(const std::string &line)
{
    const char *fn = "ZELKServicePPPoEConfSet";
    ::unlink(ZELK_PPPOE_SECRETS_TMP);
    ylib::UniqueFd fd(::open(ZELK_PPPOE_SECRETS_TMP,
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.Valid()) {
        syslog(LOG_ERR, "%s (%d) Failed to open tmp file to write PPPoE setting (%s)", fn,
               __LINE__, std::strerror(errno));
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    bool ok = ::fchmod(fd.Get(), 0600) == 0;
    if (!ok || !ylib::WriteFull(fd.Get(), line.data(), line.size())) {
        syslog(LOG_ERR, "%s (%d) Failed to write PPPoE setting (%s)", fn, __LINE__,
               std::strerror(errno));
        ok = false;
    } else if (::fsync(fd.Get()) != 0 || !fd.Close()) {
        syslog(LOG_ERR, "%s (%d) Failed to fflush PPPoE setting.(%s)", fn, __LINE__,
               std::strerror(errno));
        ok = false;
    }
    if (ok && ::rename(ZELK_PPPOE_SECRETS_TMP, ZELK_PPPOE_SECRETS) != 0) {
        YLOG_ERR("rename %s failed: %m", ZELK_PPPOE_SECRETS_TMP);
        ok = false;
    }
    if (!ok) {
        fd.Reset();
        ::unlink(ZELK_PPPOE_SECRETS_TMP);
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    ::chmod(ZELK_PPPOE_SECRETS, 0600);
    ylib::UniqueFd dir(::open("/etc/ppp", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Valid())
        ::fsync(dir.Get());
    return 0;
}

} // namespace

int ZELKServicePPPoEConfSet(const ZELKPPPOECONF *pConf)
{
    if (pConf == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const size_t userLen = ::strnlen(pConf->szUser, sizeof(pConf->szUser));
    const size_t passLen = ::strnlen(pConf->szPass, sizeof(pConf->szPass));
    // Every field is checked before the first file changes.
    if (!ylib::IfnameSafe(pConf->szEth) || userLen == sizeof(pConf->szUser) ||
        passLen == sizeof(pConf->szPass) ||
        !ylib::pppoe::UserSafe(std::string_view(pConf->szUser, userLen)) ||
        !ylib::pppoe::PasswordSafe(std::string_view(pConf->szPass, passLen))) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (!WriteConfKey("ETH", pConf->szEth))
        return -1;
    const std::string user = ylib::pppoe::EscapeUser(pConf->szUser);
    if (!WriteConfKey("USER", user.c_str()))
        return -1;
    Wiped line;
    line.text.reserve(user.size() + 3 + 2 * passLen + 3);
    line.text = user;
    line.text += "\t*\t";
    ylib::pppoe::AppendQuotedPassword(line.text, std::string_view(pConf->szPass, passLen));
    line.text += '\n';
    return WriteSecrets(line.text);
}
