#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glob.h>
#include <memory>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "core/internal/rc_script.h"
#include "zelk_ftputil.h"

namespace {

constexpr const char *kSftpScript = "/usr/zelk/etc/rc.d/S99sftpd.sh";
constexpr const char *kSshdUtils = "/usr/zelk/bin/zelksshdutils";

// The number in "/proc/<n>/cmdline", or 0 when there is none.
pid_t SftpPidOfPath(const char *szPath)
{
    constexpr std::size_t kPrefix = sizeof "/proc/" - 1;
    char *end = nullptr;
    const long pid = std::strtol(szPath + kPrefix, &end, 10);
    if (end == szPath + kPrefix || *end != '/' || pid <= 0 || pid > INT32_MAX)
        return 0;
    return static_cast<pid_t>(pid);
}

// Hangs up the SFTP sessions served by the in-process SFTP server: their
// command line reads "sftpd: ..." and names "internal-sftp". 0; -1.
int HupSftpServers()
{
    glob_t found{};
    const int rc = ::glob("/proc/[0-9]*/cmdline", 0, nullptr, &found);
    std::unique_ptr<glob_t, void (*)(glob_t *)> owner(&found, ::globfree);
    if (rc == GLOB_NOMATCH)
        return 0;
    if (rc != 0) {
        YLOG_ERR("Failed to glob. err=%d", rc);
        return -1;
    }
    for (std::size_t i = 0; i < found.gl_pathc; ++i) {
        const char *path = found.gl_pathv[i];
        ylib::UniqueFile file(std::fopen(path, "re"));
        if (!file) {
            YLOG_ERR("Failed to fopen [%s]. err=%m", path);
            continue;
        }
        char line[1024];
        if (std::fgets(line, sizeof line, file.Get()) == nullptr)
            continue;
        if (std::strncmp(line, "sftpd:", 6) != 0 || std::strstr(line, "internal-sftp") == nullptr)
            continue;
        if (const pid_t pid = SftpPidOfPath(path); pid > 0)
            ::kill(pid, SIGHUP);
    }
    return 0;
}

int SftpReload()
{
    ZELKSFTPCONFIG config{};
    if (ZELKSFTPConfigGet(ZELK_SFTP_CONFIG_SETTINGS, &config) != 0)
        return -1;
    const int port = config.port;
    ZELKSFTPConfigFree(&config);
    if (port != ZELK_SFTP_SSH_PORT)
        return HupSftpServers();
    // On port 22 the secure-shell daemon serves SFTP: its own tool hangs up
    // only the SFTP side of it.
    if (ylib::rc::RunProgram(kSshdUtils, {"--hup", "sftpd"}) < 0) {
        YLOG_ERR("Failed hup SFTP. [0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
        return -1;
    }
    return 0;
}

} // namespace

int ZELKSFTPServiceAction(int action)
{
    const char *word = nullptr;
    switch (action) {
    case ZELK_SFTP_RELOAD:
        return SftpReload();
    case ZELK_SFTP_START:
        word = "start";
        break;
    case ZELK_SFTP_STOP:
        word = "stop";
        break;
    case ZELK_SFTP_RESTART:
        word = "restart";
        break;
    default:
        YLOG_ERR("Unknown action: %d", action);
        return -1;
    }
    // Only a script that cannot be run fails; its exit status is its own.
    if (ylib::rc::RunRcScript(kSftpScript, word) < 0) {
        YLOG_ERR("Failed restart SFTP. [0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
        return -1;
    }
    return 0;
}
