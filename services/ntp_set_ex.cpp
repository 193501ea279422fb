/*
 * Validates NTP settings, rewrites ZELK_NTP_CONF, stores the matching keys in YLIB_INFO_CONF and
 * restarts the service script. ZELKNtpSetEx checks the server fields before it takes the lock;
 * ApplyNtp then changes both files under that lock and tries to put the configuration back when
 * the keys cannot be stored. The script runs only after the unlock and only when ApplyNtp returned
 * 1.
 */
#include <cstring>
#include <string>
#include <syslog.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "core/internal/rc_script.h"
#include "services/internal/time_conf.h"
#include "ylib_file.h"
#include "ylib_hash.h"
#include "ylib_info.h"
#include "ylib_lock.h"
#include "zelk_time.h"

namespace {

// ApplyNtp removes these lines by the same text it writes, so editing one here may leave the old
// line behind in existing files.
constexpr const char *kNtpAccessLines[] = {
    "restrict default noquery notrust nomodify",
    "restrict -6 default noquery notrust nomodify",
    "restrict 127.0.0.1",
    "restrict -6 ::1",
};

// A terminated field holding nothing or a valid time server.
bool ServerFieldOk(const char *field, std::size_t size, bool required)
{
    const std::size_t len = ::strnlen(field, size);
    // No terminator within the field: reading it as a string would run past its end.
    if (len == size)
        return false;
    if (len == 0)
        return !required;
    return ylib::timeconf::TimeServerValid(std::string_view(field, len));
}

// Frees the hash on every return of StoreNtpKeys, early ones included.
struct HashOwner {
    PYLIBSZHASH p = nullptr;
    ~HashOwner() { YLIBCSzHashFree(p); }
};

bool StoreNtpKeys(const ZELKNTPINFO &info)
{
    HashOwner keys;
    keys.p = YLIBCSzHashAlloc(1024);
    if (keys.p == nullptr)
        return false;
    // The chain stops at the first failure, so YLIB_INFO_CONF is written only once all four keys
    // are in the hash.
    return YLIBCSzHashSetValue(&keys.p, ZELK_NTP_CLIENT_KEY, info.blClient == 1 ? "yes" : "no") >= 0 &&
           YLIBCSzHashSetValue(&keys.p, ZELK_NTP_RUN_SERVER_KEY, info.blServer == 1 ? "yes" : "no") >=
               0 &&
           YLIBCSzHashSetValue(&keys.p, ZELK_NTP_SERVER_KEY, info.szServer) >= 0 &&
           YLIBCSzHashSetValue(&keys.p, ZELK_NTP_BACKUP_KEY, info.szBackupServer) >= 0 &&
           YLIBCFileSetKeys(YLIB_INFO_CONF, keys.p, nullptr, "%s=\"%s\"\n") >= 0;
}

// The new configuration and the keys, both or neither. 1, -1 or -3.
int ApplyNtp(const ZELKNTPINFO &info)
{
    ylib::timeconf::NtpConf conf;
    if (!conf.Load(ZELK_NTP_CONF)) {
        syslog(LOG_ERR, "%s (%d) Failed to get line in ntp.conf (0x%x)", __FILE_NAME__, __LINE__,
               YLIBCErrorGetCode());
        return -1;
    }
    const bool client = info.blClient == 1;
    const std::string serverLine =
        std::string("server ") + (client ? info.szServer : ZELK_NTP_LOCAL_CLOCK);
    conf.Set("server", serverLine);
    // The access lines are removed first in either case, so turning the server on leaves none of
    // them and turning it off sets them afresh.
    for (const char *line : kNtpAccessLines)
        conf.Remove(line);
    // The access line of the old time server; an administrator's line with
    // options of its own is not one.
    conf.RemoveSingleRestrict();
    if (info.blServer != 1) {
        for (const char *line : kNtpAccessLines)
            conf.Set(line, line);
        // Beside the default restrictions the chosen time server gets a line of its own: szServer
        // "ntp1" gives "restrict ntp1" as both key and line.
        if (client) {
            const std::string own = std::string("restrict ") + info.szServer;
            conf.Set(own, own);
        }
    }
    const std::string content = conf.Content();
    int rc = ylib::timeconf::ReplaceNtpConf(ZELK_NTP_CONF, conf, content);
    if (rc != 0) {
        YLIB_SET_ERR(rc);
        syslog(LOG_ERR, "%s (%d) Failed to set line in ntp.conf (0x%x)", __FILE_NAME__, __LINE__,
               rc);
        return client ? -1 : -3;
    }
    if (!StoreNtpKeys(info)) {
        // Read before the restore, which may set an error code of its own.
        const int code = YLIBCErrorGetCode();
        syslog(LOG_ERR, "%s(%d): set key value failed for the NTP settings (0x%x)", __func__,
               __LINE__, code);
        // The configuration goes back to what the settings still say.
        rc = conf.Existed() ? ylib::timeconf::ReplaceNtpConf(ZELK_NTP_CONF, conf, conf.Original())
                            : (::unlink(ZELK_NTP_CONF) == 0 ? 0 : YLIB_ERR_WRITE);
        if (rc != 0)
            syslog(LOG_ERR, "%s(%d): fail to restore %s (0x%x)", __func__, __LINE__, ZELK_NTP_CONF,
                   rc);
        // A zero code would hide the failure, so YLIB_ERR_WRITE takes its place.
        YLIB_SET_ERR(code != 0 ? code : YLIB_ERR_WRITE);
        return -1;
    }
    return 1;
}

} // namespace

int ZELKNtpSetEx(ZELKNTPINFO *pInfo)
{
    // A null pInfo stands for all-zero settings: client and server off, names empty, which pass
    // the checks since no server is required then.
    ZELKNTPINFO off{};
    const ZELKNTPINFO &info = pInfo != nullptr ? *pInfo : off;
    if (!ServerFieldOk(info.szServer, sizeof(info.szServer), info.blClient == 1) ||
        !ServerFieldOk(info.szBackupServer, sizeof(info.szBackupServer), false)) {
        syslog(LOG_ERR, "%s(%d): time server refused", __func__, __LINE__);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (YLIBCFileLock(YLIB_LOCK_ZELKINFO | YLIB_LOCK_EX | YLIB_LOCK_NB, 5) != 0)
        return -4;
    const int result = ApplyNtp(info);
    if (YLIBCFileUnlock(YLIB_LOCK_ZELKINFO) != 0)
        syslog(LOG_ERR, "%s(%d): unlock failed", __func__, __LINE__);
    if (result != 1)
        return result;
    // Its result is not examined: the settings stand either way.
    ylib::rc::RunRcScript(ZELK_NTP_RC_SCRIPT, "restart");
    return 1;
}
