/* Link aggregation: the state of a bond as the bonding driver shows it, and
 * creating, changing or removing a bond by rewriting the boot-time files of
 * the bond and its ports and restarting the network. */
#ifndef ZELK_NET_LINKAGGR_H
#define ZELK_NET_LINKAGGR_H

#include "ylib_hash.h"
#include "ylib_list.h"
#include "ylib_plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bonding modes. */
#define ZELK_NET_LINKAGGR_NONE          0
#define ZELK_NET_LINKAGGR_8023AD        1
#define ZELK_NET_LINKAGGR_ALB           2
#define ZELK_NET_LINKAGGR_ACTIVE_BACKUP 3

#define ZELK_NET_LINKAGGR_SLAVES_MAX 32

/* The slave table is full, the slave is there already. */
#define ZELK_ERR_LINKAGGR_FULL      0xBD00
#define ZELK_ERR_LINKAGGR_DUPLICATE 0xBB00

/* Plug-in actions of ZELKNetLinkAggrPluginArgSet. */
#define ZELK_NET_LINKAGGR_PLUGIN_CREATE 0
#define ZELK_NET_LINKAGGR_PLUGIN_REMOVE 1

/* The network start script and the plug-in event of a change of names. */
#define ZELK_NET_RC_NETWORK "/etc/rc.network"
#define ZELK_NET_PLUGIN_EVENT "net/ifname_change"

typedef struct _tag_ZELKNETLINKAGGR {
    char szName[16];
    int mode;        /* ZELK_NET_LINKAGGR_* */
    int blNoPartner; /* mode 1: no IEEE 802.3ad partner */
    int nSlave;
    char szSlave[ZELK_NET_LINKAGGR_SLAVES_MAX][16]; /* sorted (strcmp), no duplicates */
} ZELKNETLINKAGGR, *PZELKNETLINKAGGR;

/* Clears the record and fills it from the bonding driver. 0 (mode 0 for a
 * bond without slaves or an unknown mode); -1 (0x0D00, 0x0200, 0x0900,
 * 0x0A00). */
int ZELKNetLinkAggrGet(const char *szBond, ZELKNETLINKAGGR *pAggr);
/* Pushes the slave names of the bond into the list. Their number; -1
 * (0x0D00, 0x0900, 0x0A00). */
int ZELKNetLinkAggrPhyGet(const char *szBond, PYLIBSZLIST *ppList);
/* 1 when the bonding driver shows a partner address other than zeros, else
 * 0 (0xBC00 no status file, 0x0D00). */
int BlZELKNetLinkAggrHasPartner(const ZELKNETLINKAGGR *pAggr);
/* Index of the slave in the sorted table; -1 (0xBC00, 0x0D00). */
int ZELKNetLinkAggrOptSlaveFind(const ZELKNETLINKAGGR *pAggr, const char *szSlave);
/* Adds the slave (cut to 15 characters) in sorted order. 0; -1 (0xBD00
 * full, 0xBB00 there already, 0x0D00). */
int ZELKNetLinkAggrOptSlaveAdd(ZELKNETLINKAGGR *pAggr, const char *szSlave);
/* Brings the system to the record: mode 1-3 creates or changes the bond,
 * mode 0 removes it. The request is checked (safe names, mode 0-3, two to
 * 32 distinct slaves for modes 1-3) before anything runs. 0; -1. */
int ZELKNetLinkAggrSet(ZELKNETLINKAGGR *pAggr);
/* Writes the bond's file and its slaves' files. 0; -1 (0x0D00, 0x0200). */
int ZELKNetLinkAggrIfcfgWrite(const ZELKNETLINKAGGR *pAggr);
/* Turns a bond's files back into plain port files. 0; -1 (0x0D00, 0x2A00). */
int ZELKNetLinkAggrConfDel(const ZELKNETLINKAGGR *pAggr);
/* Rewrites one port's file as a slave of the bond (blSlave 1) or as a
 * released port (0). 0; -1 (0x0D00, 0x0200). */
int ZELKNetLinkAggrConfSetSlave(const char *szSlave, int blSlave, const ZELKNETLINKAGGR *pAggr);
/* Puts "BOOTPROTO" = "dhcp" into the hash when the file's protocol is
 * missing or neither "static" nor "dhcp" (ignoring case). 0; -1. */
int ZELKNetIfcfgBootProtoFix(const char *szPath, PYLIBSZHASH *ppshSet);
/* The "net" plug-in arguments of creating (0) or removing (1) the bond.
 * 0; -1. */
int ZELKNetLinkAggrPluginArgSet(PLUGIN_COMMON_DATA *pCtx, int action, const ZELKNETLINKAGGR *pAggr,
                                int result);
/* "ORIGIN_IFNAME", "IFNAME" (lists) and "RESULT". 0; -1. */
int ZELKNetPluginArgSet(PLUGIN_COMMON_DATA *pCtx, const char *const *rgszOrigin, int nOrigin,
                        const char *const *rgszNames, int nNames, int result);

#ifdef __cplusplus
}
#endif

#endif
