/*
 * Reads the FTP FIPS setting: 1 for yes, 0 otherwise, -1 when it cannot be read.
 */
#include "shares/internal/ftp_conf.h"
#include "zelk_ftputil.h"

int ZELKFTPFipsGet(void)
{
    const auto value = ylib::ftp::FtpSetting("ftp_enable_fips", 256);
    if (!value)
        return -1;
    return ylib::ftp::SettingIsYes(*value) ? 1 : 0;
}
