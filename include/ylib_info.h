/* System configuration keys: the live settings in "/etc/zelkinfo.conf" and
 * the build's defaults and capabilities in "/etc.defaults/zelkinfo.conf". */
#ifndef YLIB_INFO_H
#define YLIB_INFO_H

#ifdef __cplusplus
extern "C" {
#endif

#define YLIB_INFO_CONF "/etc/zelkinfo.conf"
#define YLIB_INFO_DEFAULTS_CONF "/etc.defaults/zelkinfo.conf"

/* Sets key="value" in "/etc/zelkinfo.conf" under the zelkinfo lock
 * (exclusive, 5 s). 0; -1 (0x0400 when the lock is busy). */
int YLIBCINFOSetKeyValue(const char *szKey, const char *szValue);
/* Converter index of the configured code page; kind 1 to 4 (4 reads
 * "codepage_mediaservice", the others "codepage"). 0 with the index
 * stored; -1. */
int YLIBCINFOGetCodePage(int kind, int *pIndex);
/* The defaults' "maxdisks", or 0. */
int YLIBCINFOGetMaxDisks(void);
/* 1 when the defaults' key is "yes" ignoring case, else 0. */
int YLIBCINFOIsDefaultYes(const char *szKey);
/* 1 when the system supports RAID (asked of "/bin/get_key_value"), else 0. */
int YLIBCINFOIsSupportRaid(void);

#ifdef __cplusplus
}
#endif

#endif
