/* Network queries: IPv4 address texts, the default gateway, name resolution
 * and whether a host accepts TCP connections. */
#ifndef ZELK_NET_H
#define ZELK_NET_H

#include <sys/select.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Not an IPv4 address text. */
#define ZELK_ERR_NET_BAD_ADDR 0x1000

/* The platform's NetBIOS name look-up tool. */
#define ZELK_NMBLOOKUP "/usr/zelk/bin/nmblookup"

/* One resolved address. */
typedef struct _tag_ZELKNETADDR {
    char szAddr[46]; /* room for an IPv6 text */
    int family;      /* AF_INET or AF_INET6 */
} ZELKNETADDR, *PZELKNETADDR;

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
