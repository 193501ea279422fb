/* What a test's network namespace cannot have: bonding masters and slaves,
 * VLANs and the bonding driver's status files. The namespace holds veths of
 * the chosen names; these answers make some of them look like the rest
 * (see devices_control.h, ZELK_STANDIN_NET_DIR):
 *  - SIOCGIFFLAGS goes to the kernel, and the flags in "<name>.flags"
 *    (IFF_MASTER, IFF_SLAVE) are added to what it reports;
 *  - the VLAN real-device request is always answered here, from
 *    "<name>.vlan" (no such file: EINVAL, as the kernel answers for a link
 *    that is no VLAN), so no test ever makes the kernel load its VLAN module;
 *  - "/proc/net/bonding/<bond>" opens "bonding/<bond>" of the folder
 *    (/proc/net belongs to the namespace and cannot be overmounted). */
#define _GNU_SOURCE
#include <errno.h>
#include <linux/if_vlan.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "devices_control.h"
#include "net_links.h"
#include "standin.h"

static int read_choice(const char *name, const char *what, char *text, size_t size)
{
    char path[128];
    snprintf(path, sizeof path, "%s/%.*s.%s", ZELK_STANDIN_NET_DIR, IFNAMSIZ, name, what);
    return standin_read_control(path, text, size) >= 0;
}

static int flags_takes(unsigned long request) { return request == SIOCGIFFLAGS; }

static int flags_claims(const struct standin_request *request)
{
    if (request->args[0] == 0)
        return 0;
    const struct ifreq *ifr = (const struct ifreq *)request->args[0];
    char name[IFNAMSIZ + 1], text[32];
    snprintf(name, sizeof name, "%.*s", IFNAMSIZ, ifr->ifr_name);
    return read_choice(name, "flags", text, sizeof text);
}

static long flags_answer(const struct standin_request *request, char *detail, size_t size)
{
    struct ifreq *ifr = (struct ifreq *)request->args[0];
    char name[IFNAMSIZ + 1], text[32] = "";
    snprintf(name, sizeof name, "%.*s", IFNAMSIZ, ifr->ifr_name);
    read_choice(name, "flags", text, sizeof text);
    const long added = strtol(text, NULL, 0);
    const int result = standin_real_ioctl(request->fd, request->request, ifr);
    if (result == 0)
        ifr->ifr_flags = (short)(ifr->ifr_flags | added);
    snprintf(detail, size, "%s flags+0x%lx", name, added);
    return result;
}

static const struct standin_emulation link_flags = {
    .name = "link flags", .call = STANDIN_IOCTL, .takes = flags_takes, .claims = flags_claims,
    .answer = flags_answer};
STANDIN_REGISTER(link_flags)

static int vlan_takes(unsigned long request) { return request == SIOCGIFVLAN; }

static int vlan_claims(const struct standin_request *request)
{
    if (request->args[0] == 0)
        return 0;
    const struct vlan_ioctl_args *args = (const struct vlan_ioctl_args *)request->args[0];
    return args->cmd == GET_VLAN_REALDEV_NAME_CMD;
}

static long vlan_answer(const struct standin_request *request, char *detail, size_t size)
{
    struct vlan_ioctl_args *args = (struct vlan_ioctl_args *)request->args[0];
    char name[sizeof args->device1 + 1], text[64] = "";
    snprintf(name, sizeof name, "%.*s", (int)sizeof args->device1, args->device1);
    if (!read_choice(name, "vlan", text, sizeof text)) {
        snprintf(detail, size, "%s not a VLAN", name);
        errno = EINVAL;
        return -1;
    }
    text[strcspn(text, "\n")] = '\0';
    snprintf(args->u.device2, sizeof args->u.device2, "%s", text);
    snprintf(detail, size, "%s over %s", name, args->u.device2);
    return 0;
}

static const struct standin_emulation vlan_device = {
    .name = "vlan device", .call = STANDIN_IOCTL, .takes = vlan_takes, .claims = vlan_claims,
    .answer = vlan_answer};
STANDIN_REGISTER(vlan_device)

const char *standin_served_path(const char *path, char *buffer, size_t size)
{
    static const char prefix[] = "/proc/net/bonding/";
    if (path == NULL || strncmp(path, prefix, sizeof prefix - 1) != 0)
        return path;
    const char *bond = path + sizeof prefix - 1;
    if (strchr(bond, '/') != NULL)
        return path;
    snprintf(buffer, size, "%s/bonding/%s", ZELK_STANDIN_NET_DIR, bond);
    return buffer;
}
