/* The link speed a test chooses for an interface: the link-settings request
 * (ETHTOOL_GSET) goes to the kernel as usual, and the speed it reports is
 * replaced by the one in "<name>.speed" of the control folder's net folder.
 * A veth pair reports 10000; this lets a test show a 100 Mbit/s port. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "devices_control.h"
#include "standin.h"

/* The chosen speed of the request's interface, or -1. */
static long chosen_speed(const struct standin_request *request)
{
    const struct ifreq *ifr = (const struct ifreq *)request->args[0];
    if (ifr == NULL || ifr->ifr_data == NULL)
        return -1;
    const struct ethtool_cmd *cmd = (const struct ethtool_cmd *)ifr->ifr_data;
    if (cmd->cmd != ETHTOOL_GSET)
        return -1;
    char name[IFNAMSIZ + 1] = "";
    snprintf(name, sizeof name, "%.*s", IFNAMSIZ, ifr->ifr_name);
    char path[128], text[32] = "";
    snprintf(path, sizeof path, "%s/%s.speed", ZELK_STANDIN_NET_DIR, name);
    if (standin_read_control(path, text, sizeof text) < 0)
        return -1;
    return strtol(text, NULL, 10);
}

static int takes(unsigned long request) { return request == SIOCETHTOOL; }

static int claims(const struct standin_request *request) { return chosen_speed(request) >= 0; }

static long answer(const struct standin_request *request, char *detail, size_t size)
{
    const long speed = chosen_speed(request);
    struct ifreq *ifr = (struct ifreq *)request->args[0];
    snprintf(detail, size, "%.*s ETHTOOL_GSET speed=%ld", IFNAMSIZ, ifr->ifr_name, speed);
    int result = standin_real_ioctl(request->fd, request->request, ifr);
    if (result == 0)
        ethtool_cmd_speed_set((struct ethtool_cmd *)ifr->ifr_data, (__u32)speed);
    return result;
}

static const struct standin_emulation link_speed = {
    .name = "link speed", .call = STANDIN_IOCTL, .takes = takes, .claims = claims,
    .answer = answer};
STANDIN_REGISTER(link_speed)
