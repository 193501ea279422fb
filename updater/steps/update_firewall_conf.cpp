/*
 * Moves firewall profiles to new interface names: pppoe.conf to ppp0.conf and, with bonding on,
 * eth0.conf to bond0.conf. An absent source is no error, so a repeated run passes.
 */
#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "zelk_net.h"

extern "C" int UpdateFirewallConf(void)
{
    int result = 0;
    if (access("/etc/firewall/pppoe.conf", F_OK) == 0 &&
        rename("/etc/firewall/pppoe.conf", "/etc/firewall/ppp0.conf") != 0) {
        STEP_LOG("rename /etc/firewall/pppoe.conf file failed! errno=%d/%m", errno);
        result = -1;
    }
    // Tried even if the first rename failed; an existing bond0.conf is replaced.
    if (BlZELKNetIsBonding() && access("/etc/firewall/eth0.conf", F_OK) == 0 &&
        rename("/etc/firewall/eth0.conf", "/etc/firewall/bond0.conf") != 0) {
        STEP_LOG("rename /etc/firewall/eth0.conf file failed! errno=%d/%m", errno);
        result = -1;
    }
    STEP_LOG_ERR_COLON("UpdateFirewallConf", result);
    return result;
}
