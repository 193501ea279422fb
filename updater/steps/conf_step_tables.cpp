// The two tables of configuration migration steps, in the order in which
// their rows run. Table A follows the firmware's history: each row names the
// last build whose configuration still needs its step (0: every build).
// Table B holds the checks of the start-up stages, run at every upgrade in
// the configuration-upgrade mode. Rows whose steps are not in this build yet
// are left out; the others keep their places.
#include "updt_confstep.h"
#include "updt_steps.h"

namespace {
// Short names for the four start-up events, used in the last column of both tables to tie a step
// to its moment in the start-up. A step that has to act before the network comes up carries N, one
// that can wait until just before the services carries V.
constexpr uint32_t N = UPDT_EVENT_BEFORE_NETWORK_START;
constexpr uint32_t S = UPDT_EVENT_BEFORE_SPACE_ASSEMBLE;
constexpr uint32_t Q = UPDT_EVENT_BEFORE_QLAMD_START;
constexpr uint32_t V = UPDT_EVENT_BEFORE_SERVICE_START;
}  // namespace

// Each row is build, step, event. With a configuration from build 2000, the row with 2004 still
// applies and the one with 1911 does not; a configuration from 2004 itself still needs that step,
// one from 2005 does not. The builds do not rise steadily (807 follows 1593), so a reader must
// test each row and not stop at the first that does not apply. Rows with equal builds, such as the
// two with 2205, run as written. The row with a null step closes the table and must stay last.
extern "C" const UPDTCONFSTEP gConfStepTableA[] = {
    {659, UpdateFTPPassivePortRange, V},
    {552, UpdateRsyncdSecrets, V},
    {555, UpdateSmmspGroup, V},
    {681, UpdateLocalbkp, V},
    {1320, UpgradePHPUserSetting, V},
    {1403, UpdatePHPUserSettingDisplayErrors, V},
    {1521, UpdateAddNewPathToOpenBaseDir, V},
    {1537, UpdateHttpsSetting, V},
    {1540, UpdateForceEnablePdoPgsql, V},
    {1565, UpdatePHPUserSettingSafeModeExecDir, V},
    {1806, UpdateAddEtcDefToOpenBaseDir, V},
    {1806, UpdateForceEnableMbstring, V},
    {1568, UpdateNTPServer, V},
    {1587, UpdateDelS2SEntryFromCrontab, V},
    {1593, UpdateUsrZelkEtcPreference, V},
    {807, UpgradeCodePage, V},
    {1598, UpgradeNetBackupDataFormat, V},
    {1507, UpdateDefaultFanSpeedType, V},
    {1523, UpdateGenerateNewThumbnails, V},
    {702, UpdatePhotoEadirPrivilege, V},
    {1499, UpdateDropMediaDB, V},
    {882, UpdateBackupPgSqlDB, V},
    {1518, UpdateAddAdminGroup, V},
    {1525, UpdateFirewallConf, V},
    {0, UpdateUnlinkManUtil, V},
    {0, UpdateUnlinkOldPHPConf, V},
    {0, UpdateCrondConf, V},
    {0, UpdateZoneInfo, V},
    {547, UpdateMTUKey, N},
    {770, UpdatePasswdUserHomePathSet, V},
    {770, UpdateUserConfInit, V},
    {1527, UpdateZelkUserAppPrivilegeInit, V},
    {2004, RemoveFileDeckPriv, V},
    {775, UpdateCreateMailDeckUsers, V},
    {865, UpgradeBondMTUKey, N},
    {867, UpdateConvertFTPWriteOnly, V},
    {886, UpdateRemoveALB, V},
    {886, UpdateConvertFTPBlockIP, V},
    {887, UpdateSqueezeCenter, V},
    {902, UpdateRemoveMailTestKey, V},
    {1073, UpdateRemoveShadowWorldRead, V},
    {1074, UpdateAddRunTelnetInZelkinfo, V},
    {1100, UpdateAddRsyncCharSetInfo, V},
    {1213, UpdateIPsdenyforIPv6, V},
    {1312, UpgradeEA, V},
    {1237, UpdateNetBkp, V},
    {1565, UpdateNetbkpConfigServerName, V},
    {1233, UpdateMovePgSQL, V},
    {1239, UpdateSNMPConfigforIPv6, V},
    {1244, UpdateMigrateISCSIConf, V},
    {1311, UpdateSchedPowerConfig, Q},
    {1835, UpdateForceEnableCurl, V},
    {1891, UpdateRenamePPP0FirewallConf, V},
    {1869, UpdateRenewUidGid, V},
    {1911, UpdateTimezoneName, V},
    {1918, UpdateStrCryptSecKeys, V},
    {2123, UpdateFirewallExtraPorts, V},
    {2134, UpdateDisableZendGuardLoader, V},
    {2140, UpdateAddAdminUsersEntry, V},
    {2150, UpdateDisableIntl, V},
    {2156, UpdateAutoUpdateSchedule, V},
    {2157, UpdateUPnPRouterConf, V},
    {2170, UpdateMoveServerCACrt, V},
    {2173, UpdateBkpSharesToFolders, V},
    {2177, UpdateApacheAltPortConf, V},
    {2178, UpdateEventPassCrypt, V},
    {2198, UpdateSmbPasswdDropLowUid, V},
    {2201, UpdateRemoveObsoleteRcScripts, V},
    {2205, UpdateEventPassReCrypt, V},
    {2205, UpdateSmsPassReCrypt, V},
    {2520, UpdateNtpToNtpd, V},
    {2532, UpdateSNMPLocalCommunity, V},
    {2534, UpdateRecycleBinConf, V},
    {2558, UpdateBackupMailServerConf, V},
    {2615, UpdateNtpClientServerKeys, V},
    {2615, UpdateDomainDNSKey, V},
    {2636, UpdateNtpConf, V},
    {2636, UpdateDDNSHeartbeat, V},
    {0, nullptr, UPDT_EVENT_ALL},
};

// The build is 0 in every row, so no step drops out as configurations get newer. Each one meets
// configurations it has already handled and must cope with finding nothing left to do. Rows of
// different events are mixed here, so a row's place says nothing about its event. The null step
// ends this table too, and new rows go above it.
extern "C" const UPDTCONFSTEP gConfStepTableB[] = {
    {0, MigrateSetConfigureToNo, S},
    {0, MigrateCheckZelkLog, V},
    {0, MigrateCheckInfoMaxLanPort, N},
    {0, MigrateCheckDomainConf, S},
    {0, MigrateRemovePciWifiConf, N},
    {0, nullptr, UPDT_EVENT_ALL},
};
