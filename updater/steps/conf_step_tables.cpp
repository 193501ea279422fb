// The two tables of configuration migration steps, in the order in which
// their rows run. Table A follows the firmware's history: each row names the
// last build whose configuration still needs its step (0: every build).
// Table B holds the checks of the start-up stages, run at every upgrade in
// the configuration-upgrade mode. Rows whose steps are not in this build yet
// are left out; the others keep their places.
#include "updt_confstep.h"
#include "updt_steps.h"

namespace {
constexpr uint32_t N = UPDT_EVENT_BEFORE_NETWORK_START;
constexpr uint32_t S = UPDT_EVENT_BEFORE_SPACE_ASSEMBLE;
constexpr uint32_t Q = UPDT_EVENT_BEFORE_QLAMD_START;
constexpr uint32_t V = UPDT_EVENT_BEFORE_SERVICE_START;
}  // namespace

extern "C" const UPDTCONFSTEP gConfStepTableA[] = {
    {552, UpdateRsyncdSecrets, V},
    {555, UpdateSmmspGroup, V},
    {681, UpdateLocalbkp, V},
    {1568, UpdateNTPServer, V},
    {1587, UpdateDelS2SEntryFromCrontab, V},
    {807, UpgradeCodePage, V},
    {1598, UpgradeNetBackupDataFormat, V},
    {1507, UpdateDefaultFanSpeedType, V},
    {1523, UpdateGenerateNewThumbnails, V},
    {702, UpdatePhotoEadirPrivilege, V},
    {1499, UpdateDropMediaDB, V},
    {882, UpdateBackupPgSqlDB, V},
    {1518, UpdateAddAdminGroup, V},
    {0, UpdateUnlinkManUtil, V},
    {0, UpdateCrondConf, V},
    {0, UpdateZoneInfo, V},
    {770, UpdatePasswdUserHomePathSet, V},
    {770, UpdateUserConfInit, V},
    {1527, UpdateZelkUserAppPrivilegeInit, V},
    {2004, RemoveFileDeckPriv, V},
    {775, UpdateCreateMailDeckUsers, V},
    {887, UpdateSqueezeCenter, V},
    {902, UpdateRemoveMailTestKey, V},
    {1073, UpdateRemoveShadowWorldRead, V},
    {1312, UpgradeEA, V},
    {1237, UpdateNetBkp, V},
    {1565, UpdateNetbkpConfigServerName, V},
    {1244, UpdateMigrateISCSIConf, V},
    {1311, UpdateSchedPowerConfig, Q},
    {1869, UpdateRenewUidGid, V},
    {1911, UpdateTimezoneName, V},
    {1918, UpdateStrCryptSecKeys, V},
    {2140, UpdateAddAdminUsersEntry, V},
    {2156, UpdateAutoUpdateSchedule, V},
    {2173, UpdateBkpSharesToFolders, V},
    {2178, UpdateEventPassCrypt, V},
    {2198, UpdateSmbPasswdDropLowUid, V},
    {2201, UpdateRemoveObsoleteRcScripts, V},
    {2205, UpdateEventPassReCrypt, V},
    {2205, UpdateSmsPassReCrypt, V},
    {2520, UpdateNtpToNtpd, V},
    {2534, UpdateRecycleBinConf, V},
    {2558, UpdateBackupMailServerConf, V},
    {2615, UpdateNtpClientServerKeys, V},
    {2636, UpdateNtpConf, V},
    {0, nullptr, UPDT_EVENT_ALL},
};

extern "C" const UPDTCONFSTEP gConfStepTableB[] = {
    {0, MigrateSetConfigureToNo, S},
    {0, MigrateCheckZelkLog, V},
    {0, MigrateCheckInfoMaxLanPort, N},
    {0, MigrateCheckDomainConf, S},
    {0, MigrateRemovePciWifiConf, N},
    {0, nullptr, UPDT_EVENT_ALL},
};
