/*
 * Keeps .bak copies of the Samba configuration and the domain files, stopping at the first
 * failure.
 */
#include <cerrno>
#include <initializer_list>
#include <string>
#include <unistd.h>

#include "accounts/internal/join_steps.h"
#include "core/internal/log.h"
#include "zelk_wins.h"

extern "C" int WINIBackupFiles(void)
{
    // Old copies go before new ones are made, so a file that is now absent does not keep an
    // outdated .bak. A copy that was never there (ENOENT) is fine.
    for (const char *path : {ZELK_SMB_CONF, ZELK_WORKGROUP_FILE, ZELK_DOMAIN_USER, ZELK_DOMAIN_GROUP}) {
        const std::string bak = std::string(path) + ".bak";
        if (unlink(bak.c_str()) != 0 && errno != ENOENT) {
            YLOG_ERR("unlink(%s) failed. errno=%m", bak.c_str());
            return -1;
        }
    }
    // Copied without an existence check, unlike the files below, which are skipped when absent.
    if (zelk::wins::JoinCopyFile(ZELK_SMB_CONF, ZELK_SMB_CONF ".bak") != 0)
        return -1;
    for (const char *path : {ZELK_WORKGROUP_FILE, ZELK_DOMAIN_USER, ZELK_DOMAIN_GROUP,
                             ZELK_DOMAIN_GROUP_MEMBER})
        if (access(path, F_OK) == 0 &&
            zelk::wins::JoinCopyFile(path, (std::string(path) + ".bak").c_str()) != 0)
            return -1;
    return 0;
}
