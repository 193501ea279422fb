/*
 * Renames the firewall's ppp0.conf to pppoe.conf, replacing one already there; without the old
 * file it does nothing and succeeds.
 */
#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"

extern "C" int UpdateRenamePPP0FirewallConf(void)
{
    if (access("/etc/firewall/ppp0.conf", F_OK) == 0 &&
        rename("/etc/firewall/ppp0.conf", "/etc/firewall/pppoe.conf") != 0) {
        STEP_LOG("rename /etc/firewall/ppp0.conf file failed! errno=%d/%m", errno);
        return -1;
    }
    return 0;
}
