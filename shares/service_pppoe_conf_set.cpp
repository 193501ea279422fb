#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <syslog.h>

#include "core/internal/atomic_file.h"
#include "core/internal/fd_io.h"
#include "core/internal/ifname.h"
#include "core/internal/log.h"
#include "core/internal/secret_buffer.h"
#include "shares/internal/pppoe.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "zelk_service.h"

namespace {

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
// synced, then renamed over the old one. It stays 0600 whatever the old one
// was.
int WriteSecrets(const std::string &line)
{
    const char *fn = "ZELKServicePPPoEConfSet";
    ylib::AtomicFile out;
    if (out.CreateAt(ZELK_PPPOE_SECRETS, ZELK_PPPOE_SECRETS_TMP) != 0) {
        syslog(LOG_ERR, "%s (%d) Failed to open tmp file to write PPPoE setting (%s)", fn,
               __LINE__, std::strerror(errno));
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    const ylib::Ownership kept = ylib::KeptOwnership(ZELK_PPPOE_SECRETS, 0600);
    // Past the stream's buffer, so that no copy of the password is left
    // in memory that nobody wipes.
    if (!ylib::WriteFull(fileno(out.Stream()), line.data(), line.size())) {
        syslog(LOG_ERR, "%s (%d) Failed to write PPPoE setting (%s)", fn, __LINE__,
               std::strerror(errno));
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    const int rc = out.Commit(kept.uid, kept.gid, 0600);
    if (rc == YLIB_ERR_RENAME) {
        YLOG_ERR("rename %s failed: %m", ZELK_PPPOE_SECRETS_TMP);
    } else if (rc != 0) {
        syslog(LOG_ERR, "%s (%d) Failed to fflush PPPoE setting.(%s)", fn, __LINE__,
               std::strerror(errno));
    }
    if (rc != 0) {
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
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
    std::string line;
    const ylib::StringWiper wipeLine(line);
    line.reserve(user.size() + 3 + 2 * passLen + 3);
    line = user;
    line += "\t*\t";
    ylib::pppoe::AppendQuotedPassword(line, std::string_view(pConf->szPass, passLen));
    line += '\n';
    return WriteSecrets(line);
}
