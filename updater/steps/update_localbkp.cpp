#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "shares/share_db.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_hash.h"
#include "ylib_info.h"
#include "zelk_backup.h"
#include "zelk_schedule.h"
#include "zelk_share.h"

namespace {

constexpr const char *kUsbBkpCmd = "/usr/zelk/bin/zelkusbbkp";
constexpr const char *kLocalBkpCmd = "/usr/zelk/bin/zelklocalbkp";
constexpr const char *kUsbBkpSetName = "MyBackupSet";
constexpr const char *kUsbBkpOldKeys[] = {"usbbkpshares", "usbbkpid", "usbbkpresult"};

void UsbBkpReadFailed(const char *file, const char *key)
{
    STEP_LOG("YLIBCFileGetKeyValue() failed!! szFile=[%s], szKey=[%s], zelkerr=[0x%04X]", file,
             key, YLIBCErrorGetCode());
}

// Removes the old keys and moves the old schedule to the new task set.
// Each part tests for itself, so a run that was killed half-way finishes.
void RetireUsbBackup()
{
    for (const char *key : kUsbBkpOldKeys)
        if (YLIBCFileSetLine(YLIB_INFO_CONF, (std::string(key) + "=").c_str(), nullptr,
                             YLIB_FILE_MATCH_HEAD) < 0)
            STEP_LOG("File to remove the line [%s]!! szFile=[%s],  zelkerr=[0x%04X]", key,
                     YLIB_INFO_CONF, YLIBCErrorGetCode());
    ZELKSCHEDULE sched{};
    const int found = ZELKScheduleGet(kUsbBkpCmd, &sched);
    if (found < 0) {
        STEP_LOG("Failed to get backup schedule. szCmd=[%s] errno=[0x%04X]", kUsbBkpCmd,
                 YLIBCErrorGetCode());
        return;
    }
    if (found == 0) return;
    snprintf(sched.szCommand, sizeof sched.szCommand, "%s -a \"%s\"", kLocalBkpCmd, kUsbBkpSetName);
    if (ZELKScheduleSet(&sched, 0) != 0) {
        STEP_LOG("ZELKScheduleSet() failed!! szCmd=[%s], errno=[0x%04X]", sched.szCommand,
                 YLIBCErrorGetCode());
        return;  // the old schedule stays for the next run
    }
    if (ZELKScheduleRemove(kUsbBkpCmd) != 0)
        STEP_LOG("ZELKScheduleRemove() failed!! szCmd=[%s], zelkerr=[0x%04X]", kUsbBkpCmd,
                 YLIBCErrorGetCode());
}

// The task set an earlier run of this step wrote: "MyBackupSet" of the USB
// backup type.
bool OwnSetExists()
{
    char dest[32] = "";
    return YLIBCFileGetSectionValue(ZELK_LOCALBKP_CONF, kUsbBkpSetName, "dest_type", dest,
                                    sizeof dest) == 0 &&
           std::string(dest) == "usbbkp";
}

bool OldStateRemains()
{
    for (const char *key : kUsbBkpOldKeys)
        if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, key, nullptr, 0, 0) > 0) return true;
    ZELKSCHEDULE sched{};
    return ZELKScheduleGet(kUsbBkpCmd, &sched) == 1;
}

// Every local share, joined by ","; nullopt when they cannot be listed: a
// task set that names none would back up nothing where the user asked for
// every share. The shares come from the Samba configuration itself: the
// share database is built against the user list, the application
// privileges and the group descriptions, which on the old boards this step
// upgrades only the later steps of the same event make.
std::optional<std::string> LocalShareList()
{
    const std::optional<std::vector<std::string>> names =
        zelk::share::ConfShareNames(ZELK_SHARE_KIND_LOCAL);
    if (!names) {
        STEP_LOG("Fail to enum local shares!! zelkerr=[0x%04X]", YLIBCErrorGetCode());
        return std::nullopt;
    }
    std::string joined;
    for (const std::string &name : *names)
        joined += (joined.empty() ? "" : ",") + name;
    return joined;
}

int ConvertUsbBackup()
{
    char maxShares[32] = "";
    if (YLIBCFileGetKeyValue(YLIB_INFO_DEFAULTS_CONF, "maxshares", maxShares, sizeof maxShares,
                             0) <= 0) {
        UsbBkpReadFailed(YLIB_INFO_DEFAULTS_CONF, "maxshares");
        return -1;
    }
    const long count = strtol(maxShares, nullptr, 10);
    if (count <= 0 || count > 1000000) {
        STEP_LOG("out of memory!! size=[%d]", static_cast<int>(count * 493));
        return -1;
    }
    std::string shares(static_cast<size_t>(count) * 493, '\0');
    const int got = YLIBCFileGetKeyValue(YLIB_INFO_CONF, "usbbkpshares", shares.data(),
                                         static_cast<int>(shares.size()), 0);
    if (got < 0) {
        UsbBkpReadFailed(YLIB_INFO_CONF, "usbbkpshares");
        return -1;
    }
    shares.resize(shares.find('\0'));
    if (shares.empty()) {
        // The old keys stay for a later run that can list the shares.
        const std::optional<std::string> local = LocalShareList();
        if (!local) return -1;
        shares = *local;
    }

    std::vector<char> folders(4095, '\0');
    if (UPDTShareListToPathList(shares.c_str(), folders.data(),
                                static_cast<int>(folders.size())) != 0) {
        STEP_LOG("Fail to convert bkp_shares to bkp_folders!! zelkerr=[0x%04X]",
                 YLIBCErrorGetCode());
        return -1;
    }
    char id[28] = "";
    char lastResult[64] = "";
    if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, "usbbkpid", id, sizeof id, 0) < 0) {
        UsbBkpReadFailed(YLIB_INFO_CONF, "usbbkpid");
        return -1;
    }
    if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, "usbbkpresult", lastResult, sizeof lastResult, 0) <
        0) {
        UsbBkpReadFailed(YLIB_INFO_CONF, "usbbkpresult");
        return -1;
    }
    char lastTime[17] = "";
    int y, mo, d, h, mi, s;
    if (id[0] != '\0' &&
        sscanf(id, "%04d%02d%02d%02d%02d%02d-", &y, &mo, &d, &h, &mi, &s) == 6)
        snprintf(lastTime, sizeof lastTime, "%04d/%02d/%02d %02d:%02d", y, mo, d, h, mi);

    std::string empty;
    std::string name = kUsbBkpSetName, share = "usbbackup";
    ZELKLOCALBKPCONF set{};
    set.destType = ZELK_LOCALBKP_DEST_USBBKP;
    set.szSetName = name.data();
    set.szDestId = id;
    set.szDestShare = share.data();
    set.szFolders = folders.data();
    set.szApps = empty.data();
    set.szLastBkpTime = lastTime;
    set.szLastBkpResult = lastResult;
    set.szDestDir = empty.data();
    set.szTaskId = empty.data();
    if (ZELKLocalBkpConfSetOne(nullptr, &set) != 0) {
        STEP_LOG("ZELKLocalBkpConfSetOne() failed!! zelkerr=[0x%04X]", YLIBCErrorGetCode());
        return -1;
    }
    RetireUsbBackup();
    return 0;
}

}  // namespace

extern "C" int UpdateLocalbkp(void)
{
    int result = -1;
    if (!YLIBCFileExist(ZELK_LOCALBKP_CONF)) {
        result = ConvertUsbBackup();
    } else if (OwnSetExists() && OldStateRemains()) {
        // An earlier run wrote the task set and was stopped before the old
        // keys and schedule went: finish that. The file was there, so the
        // result stays -1.
        RetireUsbBackup();
    }
    STEP_LOG_ERR_EQ("UpdateLocalbkp", result);
    return result;
}
