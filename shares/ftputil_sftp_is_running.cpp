/*
 * Returns 1 only when the settings enable SFTP and the daemon serving it is alive: sshd on the
 * secure-shell port, sftpd on another; unreadable settings give 0.
 */
#include <syslog.h>

#include "core/internal/log.h"
#include "ylib_proc.h"
#include "zelk_ftputil.h"

int ZELKSFTPIsRunning(void)
{
    ZELKSFTPCONFIG config{};
    if (ZELKSFTPConfigGet(ZELK_SFTP_CONFIG_SETTINGS, &config) != 0) {
        syslog(LOG_ERR, "%s (%d) Failed to get SFTP original config.", __FILE_NAME__, __LINE__);
        return 0;
    }
    const bool enabled = config.enabled != 0;
    const char *daemon = config.port == ZELK_SFTP_SSH_PORT ? "sshd" : "sftpd";
    ZELKSFTPConfigFree(&config);
    return enabled && YLIBCProcIsProcAlive(daemon) == 1 ? 1 : 0;
}
