/* Link state and MTU of a network interface: the interface's own MTU and the
 * stored setting "<interface>_mtu" of "/etc/zelkinfo.conf". */
#ifndef ZELK_NET_MTU_H
#define ZELK_NET_MTU_H

#ifdef __cplusplus
extern "C" {
#endif

/* Longest interface name the kernel knows (its name field holds 15
 * characters and the terminator). */
#define ZELK_NET_IFNAME_MAX 15

/* State of an Ethernet interface. */
typedef struct _NETETHINFO {
    int speed;   /* 10, 100, 1000 or 10000 Mbit/s; -1 for any other reported value */
    int duplex;  /* 0 half, 1 full, -1 for any other value */
    int mtu;     /* -1 when unknown */
} NETETHINFO;

/* The operations refuse NULL arguments and names longer than
 * ZELK_NET_IFNAME_MAX characters with 0x0D00 and -1. */

/* Sets the MTU (decimal text) on a gigabit interface and always in the
 * stored setting. 0; -1. */
int ZELKNetSetMTUValue(const char *szValue, const char *szIfname);
/* Stores the MTU setting of the interface (and of its bond master) under
 * the "zelkinfo" lock. 0; -1. */
int ZELKNetConfSetMTUValue(const char *szValue, const char *szIfname);
/* Link speed, duplex and MTU of the interface. Speed and duplex stay as the
 * caller set them when the link settings are not supported. 0; -1. */
int ZELKNetGetEthInfo(NETETHINFO *pInfo, const char *szIfname);
/* The interface's MTU; 0 when the request fails; -1. */
int ZELKNetGetMTUSetting(const char *szIfname);
/* Sets the MTU (decimal text) on the interface (its bond master first). 0; -1. */
int ZELKNetSetMTUEth(const char *szValue, const char *szIfname);
/* 1 with the master's name (ZELK_NET_IFNAME_MAX + 1 bytes) when the
 * interface is a bond slave; 0 when not; below 0 on failure. This system
 * has no bonding look-up: the answer is always 0. */
int ZELKNetGetBondMaster(const char *szIfname, char *szMaster);

#ifdef __cplusplus
}
#endif

#endif
