/* LDAP client settings: the base DN and login suffix of the directory the
 * name-service client reads ("/usr/zelk/etc/nslcd.conf"), the domain name
 * of a DN, and the editor of the service lists of "/etc/nsswitch.conf". */
#ifndef ZELK_LDAP_H
#define ZELK_LDAP_H

#include "ylib_list.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZELK_NSLCD_CONF         "/usr/zelk/etc/nslcd.conf"
#define ZELK_NSSWITCH_CONF      "/etc/nsswitch.conf"
#define ZELK_NSSWITCH_DEFAULT   "/etc.defaults/nsswitch.conf"

/* The domain name does not fit in the caller's buffer. */
#define ZELK_ERR_DOMAIN_TOO_LONG 0xBF00

/* The value after the key (first line beginning with it, blanks and tabs
 * skipped). 1 found; 0 absent (0x2000); -1 (0x0100 when it does not fit). */
int ZELKLDAPInfoGetFromConf(const char *szConfFile, const char *szKey, char *szVal, int cbVal);
/* "base" of nslcd.conf. 0; -1 (also when absent). */
int ZELKLDAPBaseDNGet(char *szBaseDN, int cbBaseDN);
/* "login_suffix" of nslcd.conf, else the base DN's domain name. 0; -1. */
int ZELKLDAPLoginSuffixGet(char *szLoginSuffix, int cbLoginSuffix);
/* The base DN's domain name. 0; -1. */
int ZELKLDAPDomainNameGet(char *szDomainName, int cbDomainName);
/* Every "dc" value of the DN joined by ".", lower-cased. 0; -1 (0x4000 no
 * "dc", 0xBF00 too long for the buffer). */
int ZELKLDAPDNDomainName(const char *szDN, char *szDomainName, int cbDomainName);
/* The first "dc" value alone, lower-cased. 0; -1. */
int ZELKLDAPDNDomainComponent(const char *szDN, char *szDomainComponent, int cbDomainComponent);
/* Pushes the DN's non-empty RDNs (split at ","). Their count; -1. */
int ZELKLDAPRdnListExtract(const char *szDN, PYLIBSZLIST *ppList);
/* Attribute and value of attribute=value (each buffer optional). 0; -1
 * (0x4000 without "=", 0x0100 when a part does not fit). */
int ZELKLDAPRdnPairExtract(const char *szRDN, char *szAttr, int cbAttr, char *szVal, int cbVal);
/* Adds (blAdd 1) or removes (0) a service on the database's line of
 * "/etc/nsswitch.conf". A service already there (anywhere in the line) is
 * not added again; removal takes the first blank-separated word equal to
 * the service, so "bind" never cuts "winbind". 0; -1. */
int ZELKLDAPNssSet(const char *szDatabase, const char *szService, int blAdd);

#ifdef __cplusplus
}
#endif

#endif
