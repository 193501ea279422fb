/*
 * Fills an SFTP configuration struct in two parts chosen by flags: the settings, several of them
 * taken over from the FTP configuration, and the chroot user list. A failure in the settings frees
 * what the struct holds and gives -1, while a failure with the list is only logged. On success the
 * struct owns the root path and the list until ZELKSFTPConfigFree.
 */
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <syslog.h>

#include "core/internal/log.h"
#include "shares/internal/ftp_conf.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_ftputil.h"

namespace {

// "sftpPort" as a decimal number; 0 when it holds none (or none that fits).
int32_t SftpPortNumber(const std::string &text)
{
    // strtol reports overflow through errno and does not clear it on success, so an old value
    // would look like a failure.
    errno = 0;
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Trailing text is accepted: "2222x" gives 2222, while "x" and an empty text give 0.
    if (errno != 0 || end == text.c_str() || value < INT32_MIN || value > INT32_MAX)
        return 0;
    return static_cast<int32_t>(value);
}

int ReadSftpSettings(ZELKSFTPCONFIG &config)
{
    ZELKFTPCONFIG ftp{};
    if (ZELKFTPConfigGet(&ftp) != 0) {
        YLOG_ERR("Failed to get ftp config. [0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
        return -1;
    }
    // At most 15 characters of the port are read.
    const auto port = ylib::ftp::FtpSetting("sftpPort", 16);
    if (!port) {
        YLOG_ERR("Failed to get sftpPort of zelkinfo.conf. [0x%04X %s:%d]", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    config.enabled = YLIBCFileCheckKeyValue(YLIB_INFO_CONF, "runsftp", "yes", 0) == 1 ? 1 : 0;
    config.userChroot = ftp.userChroot ? 1 : 0;
    config.anonymousLogin = ftp.anonymousLogin ? 1 : 0;
    config.anonymousChroot = ftp.anonymousChroot ? 1 : 0;
    config.xferLog = ftp.xferLog ? 1 : 0;
    config.port = SftpPortNumber(*port);
    // Covers both a stored 0 and text that held no number.
    if (config.port == 0)
        config.port = ZELK_SFTP_SSH_PORT;
    // An empty root leaves the pointer as it came in, which is NULL in a zeroed struct.
    if (ftp.szAnonymousRoot[0] != '\0') {
        config.pszAnonymousRoot = ::strdup(ftp.szAnonymousRoot);
        if (config.pszAnonymousRoot == nullptr) {
            YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
            return -1;
        }
    }
    return 0;
}

void ReadChrootUsers(ZELKSFTPCONFIG &config)
{
    PYLIBSZLIST list = YLIBCSzListAlloc(YLIB_SZLIST_MIN_ALLOC);
    if (list == nullptr) {
        YLOG_ERR("Failed to malloc for list. [0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
        return;
    }
    // The call takes the list by address, so what is freed or stored afterwards is the pointer it
    // left there.
    if (ZELKFTPEnumChrootUser(&list) < 0) {
        YLOG_ERR("Failed to get chroot user list. [0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
        YLIBCSzListFree(list);
        return;
    }
    config.pslChrootUser = list;
}

} // namespace

// The struct is not cleared here, so it must arrive zeroed: the failure path frees both of its
// pointers, and a chroot list that could not be read shows only as NULL.
int ZELKSFTPConfigGet(int flags, PZELKSFTPCONFIG pConfig)
{
    if (pConfig == nullptr) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if ((flags & ZELK_SFTP_CONFIG_SETTINGS) && ReadSftpSettings(*pConfig) != 0) {
        ZELKSFTPConfigFree(pConfig);
        return -1;
    }
    if (flags & ZELK_SFTP_CONFIG_CHROOT_LIST)
        ReadChrootUsers(*pConfig);
    return 0;
}
