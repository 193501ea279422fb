/* The configuration migration steps of the step tables, the operations they
 * run, and the fan-type operations. Every step takes nothing and answers
 * 0 or a positive number for success, a negative number for failure. */
#ifndef UPDT_STEPS_H
#define UPDT_STEPS_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Account files ---- */
int UpdateSmmspGroup(void);
int UpdateAddAdminGroup(void);
int UpdatePasswdUserHomePathSet(void);
/* Rewrites "/etc/passwd" with only the local accounts, homes of uid 1024
 * and above 1025 under "/var/services/homes". 0; -1 (the file kept). */
int UPDTpasswdRewrite(void);
int UpdateUserConfInit(void);
/* Writes "/etc/zelkuser.conf" with one "name:11:mail" line per local user
 * of uid above 1025. 0; -1 (the file kept). */
int UPDTZelkUserConfInit(void);
int UpdateCreateMailDeckUsers(void);
int UpdateRemoveShadowWorldRead(void);
int UpdateAddAdminUsersEntry(void);
int UpdateSmbPasswdDropLowUid(void);

/* ---- Uid and gid renewal, application privileges ---- */
int UpdateZelkUserAppPrivilegeInit(void);
int RemoveFileDeckPriv(void);
int UpdateRenewUidGid(void);
/* Users of uid 1022 get a new uid; a user whose ids cannot be read loses
 * what is left of it. 0 once the list was walked; -1. */
int UPDTRenewUserUid(void);
/* The same for groups of gid 102. */
int UPDTRenewGroupGid(void);

/* ---- Network and remote-access services ---- */
int UpdateMTUKey(void);
int UpgradeBondMTUKey(void);
int UpdateRemoveALB(void);
/* Sets bond0 from adaptive load balancing to active backup. 0 (also when
 * there is nothing to change); -1. */
int UPDTRemoveALB(void);
int UpdateAddRunTelnetInZelkinfo(void);
int UpdateAddRsyncCharSetInfo(void);
int UpdateSNMPConfigforIPv6(void);
int UpdateUPnPRouterConf(void);
int UpdateSNMPLocalCommunity(void);
int UpdateDomainDNSKey(void);
int UpdateDDNSHeartbeat(void);

/* ---- FTP, firewall and auto-block ---- */
int UpdateFTPPassivePortRange(void);
int UpdateFirewallConf(void);
int UpdateConvertFTPWriteOnly(void);
int UpdateConvertFTPBlockIP(void);
/* Moves the FTP service's blocked hosts into the auto-block list. 0; -1. */
int AutoBlockConvertFTPBlockIP(void);
int UpdateIPsdenyforIPv6(void);
/* Converts an address file of 8-byte records into 44-byte records; a file
 * already in the 44-byte layout stays. 0 (also for a missing or empty
 * file); -1 (the file kept). */
int UPDTConvertIPListFile(const char *szPath);
/* The file's size with a heap copy of its bytes in *ppData (freed with
 * UPDTUnmapFile); 0 for a missing file; -1. */
long UPDTMapFile(const char *szPath, void **ppData);
void UPDTUnmapFile(void *pData);
int UpdateRenamePPP0FirewallConf(void);
int UpdateFirewallExtraPorts(void);

/* ---- Web server and PHP ---- */
int UpgradePHPUserSetting(void);
int UpdatePHPUserSettingDisplayErrors(void);
int UpdateAddNewPathToOpenBaseDir(void);
int UpdateHttpsSetting(void);
int UpdateForceEnablePdoPgsql(void);
int UpdatePHPUserSettingSafeModeExecDir(void);
int UpdateAddEtcDefToOpenBaseDir(void);
int UpdateForceEnableMbstring(void);
int UpdateUsrZelkEtcPreference(void);
int UpdateUnlinkOldPHPConf(void);
int UpdateForceEnableCurl(void);
int UpdateDisableZendGuardLoader(void);
int UpdateDisableIntl(void);
int UpdateMoveServerCACrt(void);
int UpdateApacheAltPortConf(void);

/* ---- Code page, package and service files ---- */
int UpgradeCodePage(void);
/* Turns the numeric code page of the "/etc/zelkinfo.conf" key into a
 * language code; a language code already there stays. */
void UpgradeCodePageByKey(const char *szKey);
int UpdateUnlinkManUtil(void);
int UpdateRemoveMailTestKey(void);
int UpgradeEA(void);
int UpdateRemoveObsoleteRcScripts(void);
int UpdateRecycleBinConf(void);
int UpdateBackupMailServerConf(void);

/* ---- Fan configuration type ---- */
/* Fan-table types. */
#define ZELK_FAN_TABLE_UNKNOWN   0 /* the defaults could not be read */
#define ZELK_FAN_TABLE_NO_DUAL   1 /* no dual-mode key */
#define ZELK_FAN_TABLE_DUAL_OFF  2
#define ZELK_FAN_TABLE_DUAL_A    3
#define ZELK_FAN_TABLE_DUAL_B    4
/* Speed types: 0 to 2 the internal fans (high, low, low_stop), 3 and 4 the
 * expansion box, 5 a third class. */
int ZELKFanTableTypeGet(void);
/* 1 internal, 2 expansion box, 3 the third class, 0 unknown. */
int ZELKFanTypeClassGet(unsigned int uSpeedType);
/* Writes the type's mode and tells the control daemon. 0; -1. */
int ZELKFanSpeedTypeSet(unsigned int uSpeedType);
int UpdateDefaultFanSpeedType(void);

/* ---- Start-up stage checks ---- */
int MigrateSetConfigureToNo(void);
int MigrateCheckZelkLog(void);
/* 1 same as the old system, 0 not, -1 the old platform cannot be read. */
int IsSameEndian(void);
int IsSameMaxAlign(void);
void MigrateRemoveOldLogs(void);
int MigrateCheckInfoMaxLanPort(void);
int MigrateCheckDomainConf(void);
int MigrateIsDomainSupported(void);
int MigrateIsDomainEnabled(void);
int MigrateRemovePciWifiConf(void);

/* ---- Stored passwords ---- */
int UpdateRsyncdSecrets(void);
int UpdateNetBkp(void);
int UpdateNetbkpConf(void);
int UpdateS3NetbkpConf(void);
int UpdateMySQLPass(void);
int UpdateRsyncSecrets(void);
/* Re-enciphers a stored pass code (Base64 of cipher text) into the present
 * form; *pszNew points into the Base64 encoder's shared buffer, valid until
 * the next encoding. 0; -1. */
int UpdateEncryptPassCode(const char *szText, int cchText, char **pszNew);
int UpdateStrCryptSecKeys(void);
/* Re-enciphers the key of the section; a value converted before stays.
 * 0; -1. */
int StrCryptUpdateFileSecKey(const char *szFile, const char *szSec, const char *szKey);
int UpdateEventPassCrypt(void);
int UpdateEventPassReCrypt(void);
int UpdateSmsPassReCrypt(void);

/* ---- Time and NTP ---- */
/* The default time server that older firmwares set, and the one that
 * replaces it. */
#define UPDT_NTP_OLD_DEFAULT_SERVER "time.nist.gov"
#define UPDT_NTP_NEW_DEFAULT_SERVER "pool.ntp.org"
int UpdateNTPServer(void);
int UpdateZoneInfo(void);
/* 1 after the zone name was corrected, 0 nothing to do, -1. */
int UpdateTimezoneName(void);
int UpdateNtpToNtpd(void);
int UpdateNtpClientServerKeys(void);
int UpdateNtpConf(void);

/* ---- Backup and schedules ---- */
int UpdateLocalbkp(void);
/* "a,b" into "/a:/b" in a zeroed buffer (no terminator written). 0; -1. */
int UPDTShareListToPathList(const char *szShares, char *szBuf, int cbBuf);
int UpdateDelS2SEntryFromCrontab(void);
int UpgradeNetBackupDataFormat(void);
int UpdateCrondConf(void);
int UpdateNetbkpConfigServerName(void);
int UpdateSchedPowerConfig(void);
int UpdateAutoUpdateSchedule(void);
int UpdateBkpSharesToFolders(void);
/* Every section of the task-set file gets "bkp_folders" for "bkp_shares".
 * 0; -1. */
int UPDTBkpSharesToFolders(const char *szFile);

/* ---- Databases and media ---- */
int UpdateGenerateNewThumbnails(void);
int UpdatePhotoEadirPrivilege(void);
int UpdateDropMediaDB(void);
int UPDTDropMediaServerDB(void);
int UpdateBackupPgSqlDB(void);
int UPDTDumpPgSqlDB(void);
int UpdateSqueezeCenter(void);
/* Moves the database folder onto an internal volume and switches the
 * database service on. 0; -1 when no volume can take it. */
int UpdateMovePgSQL(void);
/* 1 when "/.pgsql_bkp" (an earlier firmware's note of a saved database
 * folder) exists, else 0. */
int UPDTPgSQLBkpExist(void);
/* Cuts the text at its first line end. */
void UPDTStrChomp(char *szText);
/* The first line of the file without its line end. 0; -1. */
int UPDTReadUuidFile(const char *szPath, char *szBuf, int cbBuf);
/* The mount path of the volume of a uuid (1 to 64 hex digits, "-" and
 * ":"), as the storage tool answers it. 0; -1. */
int UPDTGetVolPathByUuid(const char *szUuid, char *szBuf, int cbBuf);
/* Puts the database folder that an earlier firmware saved on a volume
 * back under "@database". 0; -1. */
int RenamePgSQL(void);
/* An internal volume with room for the database folder into szBuf (left
 * empty when none is needed or found). 0; the megabytes to free; -1. */
int UPDTFindVoltoMovePGSQL(char *szBuf, int cbBuf);
/* Moves "/var/database/pgsql" into "<volume>/@database/pgsql" and points
 * the service link there. 0; -1. */
int UPDTMovePgSQLDir(const char *szVolume);

/* ---- iSCSI ---- */
int UpdateMigrateISCSIConf(void);

#ifdef __cplusplus
}
#endif

#endif
