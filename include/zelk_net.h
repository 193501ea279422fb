/* Network queries: the interface list and each interface's configured
 * settings, IPv4 address texts, DNS servers and the host name, the default
 * gateway, name resolution and whether a host accepts TCP connections. */
#ifndef ZELK_NET_H
#define ZELK_NET_H

#include <sys/select.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Not an IPv4 address text. */
#define ZELK_ERR_NET_BAD_ADDR 0x1000
/* No such interface (or slave, or file to read). */
#define ZELK_ERR_NET_ABSENT 0xBC00
/* The resolver configuration could not be copied from its source. */
#define ZELK_ERR_NET_COPY 0x3B00
/* The host name cannot be read or is too long. */
#define ZELK_ERR_NET_HOSTNAME 0x8100

/* Interface kinds of the listing. Each lists the interfaces that are up,
 * never loopback or point-to-point ones, bridge ports or names holding
 * "mon."; kind 1 also leaves out bond masters and VLANs (the ports), kind 2
 * bond slaves and VLAN parents (what carries addresses), kind 3 (and any
 * kind above 4) nothing more. */
#define ZELK_NET_KIND_PORTS 1
#define ZELK_NET_KIND_LINKS 2
#define ZELK_NET_KIND_ALL   3

/* Working size of the fixed interface lists (the card and kind look-ups). */
#define ZELK_NET_IF_LIST_MAX 32

/* One interface of the listing; fields it cannot obtain stay as they were. */
typedef struct _tag_YLIBNETIFINFO {
    char szName[16];
    unsigned char hwaddr[6]; /* SIOCGIFHWADDR */
    char szIP[20];           /* current IPv4 address, dotted */
    int running;             /* 2 with IFF_RUNNING, else 0 */
    int flags;               /* interface flags as a signed 16-bit value */
    char szMask[20];         /* current netmask, dotted */
} YLIBNETIFINFO, *PYLIBNETIFINFO;

/* Boot protocols of ZELKNETINFO. */
#define ZELK_NET_BOOTPROTO_DHCP   0
#define ZELK_NET_BOOTPROTO_STATIC 1

/* An interface with its configured settings. */
typedef struct _tag_ZELKNETINFO {
    int bootProto;           /* ZELK_NET_BOOTPROTO_* */
    int running;             /* 1 or 0 */
    char szName[16];
    unsigned char hwaddr[6];
    char szIP[20];           /* "IPADDR" of the configuration */
    char szMask[20];         /* "NETMASK" of the configuration */
} ZELKNETINFO, *PZELKNETINFO;

/* Configuration files of an interface ("%s" its name). */
#define ZELK_NET_IFCFG_FMT "/etc/sysconfig/network-scripts/ifcfg-%s"
#define ZELK_NET_DHCP_INFO_FMT "/etc/dhcpc/dhcpcd-%s.info"

/* The platform's NetBIOS name look-up tool. */
#define ZELK_NMBLOOKUP "/usr/zelk/bin/nmblookup"

/* One resolved address. */
typedef struct _tag_ZELKNETADDR {
    char szAddr[46]; /* room for an IPv6 text */
    int family;      /* AF_INET or AF_INET6 */
} ZELKNETADDR, *PZELKNETADDR;

/* Fills at most nMax entries of pInfo (NULL: only counts) with the
 * interfaces of the kind, sorted by name. Every name of "/proc/net/dev" is
 * read; one that is not 1 to 15 of [A-Za-z0-9._-] (or is "." or "..") is
 * passed over, since its name would reach paths and arguments. The number listed (VLAN parents
 * left out only when an array is given); -1 (0x0D00 for a negative nMax or
 * kind 0 or 4; the module test's code; none when "/proc/net/dev" or the
 * socket fails). */
int YLIBNetGetInterfaceInfo(YLIBNETIFINFO *pInfo, int nMax, int kind);
/* Removes the first entry of each of the names (16 bytes each) from the
 * list, moving the last entry into its place. 0; -1 with 0x0D00. */
int YLIBNetIfListRemove(YLIBNETIFINFO *pInfo, int *pCount, const char (*names)[16], int nNames);
/* Describes the kind-2 interface at index (0-31), or with szIP the first one
 * whose configured address is szIP. 1 filled; 0 no such interface; -1
 * (0x0D00, 0x0400 lock busy, 0x0200, or the settings unreadable). */
int ZELKNetGetCard1(int index, const char *szIP, ZELKNETINFO *pNetInfo);
/* Boot protocol, configured address and netmask of the interface. 0; -1. */
int ZELKNetGetIfIPConfig(const char *szIfname, ZELKNETINFO *pNetInfo);
/* The configured address (of the DHCP lease when it uses DHCP). 1; 0 with an
 * empty buffer for an interface outside the kind-2 list; -1 (empty buffer
 * when the key cannot be read; 0x0D00). */
int ZELKLnxGetIP(const char *szIfname, char *szBuf, int cbBuf);
/* 1 when "BOOTPROTO" of the interface's file is exactly "dhcp", else 0; a
 * file without the key is given "BOOTPROTO=static". */
int BlZELKLnxIsDHCP(const char *szIfname);
/* 1 when the interface is in the list of the kind, else 0 (0xBC00 absent,
 * 0x0D00). */
int BlZELKNetIsDevTypeMatch(const char *szIfname, int kind);
/* 1 when the only kind-2 interface is "bond0", else 0. */
int BlZELKNetIsBonding(void);
/* 1 when the interface is a bridge port, else 0. */
int BlZELKNetIsBridgePort(const char *szIfname);
/* The current IPv4 address and netmask (network byte order). 1; 0 when the
 * socket or a request fails. */
int ZELKNetIfAddrGet(const char *szIfname, unsigned int *pAddress, unsigned int *pNetmask);

/* The static server file, the DNS sources and the live resolver file. */
#define ZELK_NET_RESOLV_CONF   "/etc/resolv.conf"
#define ZELK_NET_RESOLV_STATIC "/etc/resolv.conf.static"
#define ZELK_NET_RESOLV_STATIC_TMP "/etc/resolv.conf.static.tmp"
#define ZELK_NET_RESOLV_UPDATE "/etc/resolv.conf.update"
#define ZELK_NET_RESOLV_PPPOE  "/etc/ppp/resolv.conf.pppoe"
#define ZELK_NET_RESOLV_DHCP   "/etc/dhcpc/resolv.conf"

/* Makes szDNS (an IPv4 or IPv6 address) the only static DNS server and
 * switches the mode to "static". 0; -1 (0x0D00, 0x0900, 0x2800). */
int ZELKNetDnsSet(const char *szDNS);
/* 1 when the text is an IPv4 or IPv6 address, else 0. */
int checkDNSIp(const char *szDNS);
/* AF_INET, AF_INET6 or 0. */
int ZELKNetAddrFamilyGet(const char *szIP);
/* Stores "dns_mode" ("static" or "auto") and brings the resolver up to
 * date. 0; -1. */
int ZELKNetDnsModeSet(const char *szMode);
/* The source file the resolver is to be copied from, or NULL. */
const char *ZELKNetDnsSourceGet(int blStatic);
/* Brings "/etc/resolv.conf" up to date from its source. 0; -1. */
int ZELKNetDnsUpdate(void);
/* The short host name (up to its first ".") into a buffer of at least 64
 * bytes. 1; 0 for an empty name; -1 (0x0D00, 0x0400, 0x8100). */
int ZELKLnxGetHostname(char *szBuf);

/* Splits a dotted text into four integers (strtol, base 0); the number of
 * parts correctly followed by "." or, for the fourth, by the end: 4, or less
 * with 0x1000. */
int ZELKNetSepIP(const char *szIP, int parts[4]);
/* 1 when the text is a usable IPv4 host address (first part 1-223 but not
 * 127, the others 0-255), else 0 with 0x1000. */
int BlZELKNetIsIPAddr(const char *szIP);

/* The default gateway as dotted text into the cleared buffer (empty when
 * there is none). 0; -1 when the routing table cannot be read. */
int ZELKNetDefaultGatewayGet(char *szGateway, int cbGateway);
/* ZELKNetResolveHostPort without a port. */
int ZELKNetResolveHost(const char *szHost, ZELKNETADDR *pSlots, int nMax, int blCountAll);
/* Fills at most nMax slots (pSlots may be NULL) with the host's IPv4 and
 * IPv6 addresses; with blCountAll every further address is counted too. A
 * single-label name the resolver does not know is looked up through NetBIOS.
 * port -1: none. The number of addresses; 0 for none or no name. */
int ZELKNetResolveHostPort(const char *szHost, int port, ZELKNETADDR *pSlots, int nMax,
                           int blCountAll);
/* The IPv4 addresses of the NetBIOS look-up; the number filled. */
int ZELKNetNmbLookup(const char *szHost, ZELKNETADDR *pSlots, int nMax);
/* 1 when a TCP connection to the host and port is made within the timeout
 * (seconds, per address tried), else 0. */
int ZELKNetIsConnected(const char *szHost, int port, int timeout);
/* 1 when the connecting socket is in either set and has no pending error. */
int ZELKNetConnectCheck(int fd, fd_set *pReadSet, fd_set *pWriteSet);

#ifdef __cplusplus
}
#endif

#endif
