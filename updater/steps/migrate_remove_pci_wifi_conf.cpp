/*
 * Unless the defaults file has support_pci_wifi set to yes, removes the wireless and bridge
 * settings: interface files, then the DHCP and hostapd files. Results of the removals are ignored,
 * so the step returns 0 either way.
 */
#include <cstdio>
#include <initializer_list>

#include "updt_steps.h"
#include "ylib_file.h"
#include "ylib_info.h"

extern "C" int MigrateRemovePciWifiConf(void)
{
    if (YLIBCFileCheckKeyValue(YLIB_INFO_DEFAULTS_CONF, "support_pci_wifi", "yes", 0) == 1)
        return 0;
    char path[128];
    for (const char *ifname : {"wlan0", "lbr0", "br0"}) {
        snprintf(path, sizeof path, "/etc/sysconfig/network-scripts/ifcfg-%s", ifname);
        YLIBCFileUnlink(path);
    }
    // eth0 keeps its file and loses only the BRIDGE key, which could otherwise name a bridge whose
    // file was just removed.
    snprintf(path, sizeof path, "/etc/sysconfig/network-scripts/ifcfg-%s", "eth0");
    YLIBCFileRemoveKey(path, "BRIDGE");
    YLIBCFileUnlink("/usr/zelk/etc/pci-wireless.info");
    snprintf(path, sizeof path, "/etc/dhcpd/dhcpd-%s-%s.info", "lbr0", "lbr0");
    YLIBCFileUnlink(path);
    snprintf(path, sizeof path, "/etc/dhcpd/dhcpd-%s-%s.conf", "lbr0", "lbr0");
    YLIBCFileUnlink(path);
    snprintf(path, sizeof path, "/etc/hostapd/hostapd-%s.info", "wlan0");
    YLIBCFileUnlink(path);
    snprintf(path, sizeof path, "/etc/hostapd/hostapd-%s.conf", "wlan0");
    YLIBCFileUnlink(path);
    return 0;
}
