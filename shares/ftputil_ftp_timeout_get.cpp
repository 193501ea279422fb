/*
 * Gives the FTP timeout in seconds, with the default standing in for a setting that is unreadable,
 * empty or out of range.
 */
#include <cstdlib>
#include <syslog.h>

#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "shares/internal/ftp_conf.h"
#include "zelk_ftputil.h"

int ZELKFTPTimeoutGet(void)
{
    ylib::ErrorStateKeeper keep; // every failure has its answer: the default
    const auto value = ylib::ftp::FtpSetting("ftptimeout", 16);
    if (!value || value->empty())
        return ZELK_FTP_TIMEOUT_DEFAULT;
    const long seconds = std::strtol(value->c_str(), nullptr, 10);
    // Text without a leading number parses as 0, so "abc" is logged as out of range too.
    if (seconds >= 1 && seconds <= ZELK_FTP_TIMEOUT_MAX)
        return static_cast<int>(seconds);
    syslog(LOG_ERR, "%s:%d FTP timeout setting %d is out of range, set it to default value to run ftpd.",
           __FILE_NAME__, __LINE__, static_cast<int>(seconds));
    return ZELK_FTP_TIMEOUT_DEFAULT;
}
