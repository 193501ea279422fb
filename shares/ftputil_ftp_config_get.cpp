/*
 * Fills an FTP configuration struct from the stored settings. The port and the anonymous root are
 * copied as text, a table of keys drives the numeric and yes/no fields in one loop, and the TLS
 * mode is worked out last from up to three further keys. A setting that cannot be read ends the
 * call with -1, and the fields filled so far stay in the struct.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/internal/log.h"
#include "shares/internal/ftp_conf.h"
#include "zelk_ftputil.h"

namespace {

constexpr int kFtpValueBuffer = 256;

struct FtpFlagKey {
    const char *key;
    // A pointer to member, so that one loop can store into different fields of the struct.
    int32_t ZELKFTPCONFIG::*field;
    bool number; // decimal number, else 1 for "yes"
};

// A further yes/no or numeric setting needs only a row here, provided its field is an int32_t.
constexpr FtpFlagKey kFtpKeys[] = {
    {"ftp_trans_ext_ip", &ZELKFTPCONFIG::extIP, false},
    {"ftpflowcontrol", &ZELKFTPCONFIG::flowControl, false},
    {"ftpmaxuploadrate", &ZELKFTPCONFIG::maxUploadRate, true},
    {"ftpmaxdownloadrate", &ZELKFTPCONFIG::maxDownloadRate, true},
    {"ftpanonymouslogin", &ZELKFTPCONFIG::anonymousLogin, false},
    {"ftpanonymouschroot", &ZELKFTPCONFIG::anonymousChroot, false},
    {"ftplowport", &ZELKFTPCONFIG::lowPort, true},
    {"ftphighport", &ZELKFTPCONFIG::highPort, true},
    {"ftpsupportutf8", &ZELKFTPCONFIG::utf8, false},
    {"ftpmaxconnperip", &ZELKFTPCONFIG::maxConnPerIP, true},
    {"ftpxferlog", &ZELKFTPCONFIG::xferLog, false},
    {"ftp_enable_fxp", &ZELKFTPCONFIG::fxp, false},
    {"ftpUserChroot", &ZELKFTPCONFIG::userChroot, false},
};

// The TLS mode from the service switch and the two TLS keys; -1 when one
// cannot be read.
int FtpTlsMode()
{
    using ylib::ftp::FtpSetting;
    // The switch comes first: with the service off, the mode is off whatever the TLS keys say.
    const auto run = FtpSetting("runftpd", kFtpValueBuffer);
    if (!run)
        return -1;
    if (!ylib::ftp::SettingIsYes(*run))
        return ZELK_FTP_TLS_OFF;
    const auto ssl = FtpSetting("ftpenablessl", kFtpValueBuffer);
    if (!ssl)
        return -1;
    // A value that is set decides alone, and an unknown one means off; only an empty one falls
    // through to the older key.
    if (!ssl->empty()) {
        if (*ssl == "nosecure")
            return ZELK_FTP_TLS_PLAIN;
        if (*ssl == "onlysecure")
            return ZELK_FTP_TLS_ONLY;
        if (*ssl == "both")
            return ZELK_FTP_TLS_BOTH;
        return ZELK_FTP_TLS_OFF;
    }
    // Older firmware kept only whether TLS was required.
    const auto only = FtpSetting("ftponlyssl", kFtpValueBuffer);
    if (!only)
        return -1;
    return ylib::ftp::SettingIsYes(*only) ? ZELK_FTP_TLS_ONLY : ZELK_FTP_TLS_BOTH;
}

} // namespace

int ZELKFTPConfigGet(PZELKFTPCONFIG pConfig)
{
    if (pConfig == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::memset(pConfig, 0, sizeof *pConfig);
    const auto port = ylib::ftp::FtpSetting("ftpport", kFtpValueBuffer);
    const auto root = ylib::ftp::FtpSetting("ftpanonymousroot", kFtpValueBuffer);
    if (!port || !root)
        return -1;
    // An empty port becomes "21"; text too long for its field is cut, not refused.
    std::snprintf(pConfig->szPort, sizeof pConfig->szPort, "%s", port->empty() ? "21" : port->c_str());
    std::snprintf(pConfig->szAnonymousRoot, sizeof pConfig->szAnonymousRoot, "%s", root->c_str());
    for (const FtpFlagKey &k : kFtpKeys) {
        const auto value = ylib::ftp::FtpSetting(k.key, kFtpValueBuffer);
        if (!value)
            return -1;
        // Text that does not start with a number is stored as 0, so "abc" and an empty value end
        // up alike.
        pConfig->*k.field = k.number ? static_cast<int32_t>(std::strtol(value->c_str(), nullptr, 10))
                                     : (ylib::ftp::SettingIsYes(*value) ? 1 : 0);
    }
    const int tls = FtpTlsMode();
    if (tls < 0)
        return -1;
    pConfig->tlsMode = tls;
    return 0;
}
