// The configuration step dispatcher: which rows of the step tables run for
// an event and the build of the firmware that wrote the configuration, in
// what order, and what the configuration-upgrade mode of the program gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testing/support/fixtures/old_tree.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin_services.h"
#include "tests/updater/patch_fixture.h"
#include "updater/internal/conf_steps.h"
#include "updt_confstep.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_info.h"
#include "zelk_power.h"
#include "zelk_schedule.h"
#include "zelk_time.h"

namespace {

using patch_fixture::LogHas;
using patch_fixture::SyncLog;
using namespace ylib_testing;

std::vector<std::string> gRan;

// A step that notes its name and answers with the result.
template <char Name, int Result>
int NotingStep()
{
    gRan.push_back(std::string(1, Name));
    return Result;
}

constexpr uint32_t kNet = UPDT_EVENT_BEFORE_NETWORK_START;
constexpr uint32_t kSpace = UPDT_EVENT_BEFORE_SPACE_ASSEMBLE;
constexpr uint32_t kQlamd = UPDT_EVENT_BEFORE_QLAMD_START;
constexpr uint32_t kService = UPDT_EVENT_BEFORE_SERVICE_START;

// Thresholds out of order, as in the real table; one above the largest
// signed 32-bit number.
const UPDTCONFSTEP kTableA[] = {
    {2000, NotingStep<'a', 0>, kService},
    {547, NotingStep<'b', 0>, kNet},
    {0, NotingStep<'c', 0>, kService},
    {865, NotingStep<'d', 1>, kNet},  // any result not below 0 is a success
    {1311, NotingStep<'e', 0>, kQlamd},
    {3000000000u, NotingStep<'f', 0>, kService},
    {0, nullptr, UPDT_EVENT_ALL},
    {0, NotingStep<'z', 0>, kService},  // past the end: never runs
};
const UPDTCONFSTEP kTableB[] = {
    {0, NotingStep<'V', 0>, kSpace},
    {0, NotingStep<'W', 0>, kService},
    {0, NotingStep<'X', 0>, kNet},
    {0, nullptr, UPDT_EVENT_ALL},
};

std::string Ran()
{
    std::string s;
    for (const std::string &n : gRan) s += n;
    return s;
}

TEST(ConfigSteps, RowsRunByEventAndOldBuildInTableOrder)
{
    struct Case {
        const char *name;
        uint32_t oldBuild, event;
        int tableB;
        std::string ran;
    };
    const Case cases[] = {
        {"all, build 2000, no table B", 2000, UPDT_EVENT_ALL, 0, "acf"},
        {"all, build 500, with table B", 500, UPDT_EVENT_ALL, 1, "abcdefVWX"},
        {"network start, build 500", 500, kNet, 1, "bdX"},
        {"threshold itself still runs", 547, kNet, 0, "bd"},
        {"one above the threshold does not", 548, kNet, 0, "d"},
        {"qlamd start", 1311, kQlamd, 1, "e"},
        {"space assemble: only table B", 9999, kSpace, 1, "V"},
        // Compared unsigned: 3000000000 is above every build up to it.
        {"threshold above 2^31", 2999999999u, kService, 0, "cf"},
        {"build read as a negative number", 0xFFFFFFFFu, UPDT_EVENT_ALL, 1, "cVWX"},
        {"unknown event id", 500, 9, 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gRan.clear();
        EXPECT_EQ(updt::RunConfigTables(kTableA, kTableB, c.oldBuild, c.event, c.tableB), 0);
        EXPECT_EQ(Ran(), c.ran);
    }
}

// The program's own tables: the rows of the steps in this build, each at
// its place in the history's order, with its threshold and event.
TEST(ConfigSteps, TheProgramsTablesHoldTheirRowsInOrder)
{
    struct Row {
        uint32_t threshold;
        int (*step)(void);
        uint32_t event;
    };
    const std::vector<Row> tableA = {
        {659, UpdateFTPPassivePortRange, kService},
        {552, UpdateRsyncdSecrets, kService},
        {555, UpdateSmmspGroup, kService},
        {681, UpdateLocalbkp, kService},
        {1320, UpgradePHPUserSetting, kService},
        {1403, UpdatePHPUserSettingDisplayErrors, kService},
        {1521, UpdateAddNewPathToOpenBaseDir, kService},
        {1537, UpdateHttpsSetting, kService},
        {1540, UpdateForceEnablePdoPgsql, kService},
        {1565, UpdatePHPUserSettingSafeModeExecDir, kService},
        {1806, UpdateAddEtcDefToOpenBaseDir, kService},
        {1806, UpdateForceEnableMbstring, kService},
        {1568, UpdateNTPServer, kService},
        {1587, UpdateDelS2SEntryFromCrontab, kService},
        {1593, UpdateUsrZelkEtcPreference, kService},
        {807, UpgradeCodePage, kService},
        {1598, UpgradeNetBackupDataFormat, kService},
        {1507, UpdateDefaultFanSpeedType, kService},
        {1523, UpdateGenerateNewThumbnails, kService},
        {702, UpdatePhotoEadirPrivilege, kService},
        {1499, UpdateDropMediaDB, kService},
        {882, UpdateBackupPgSqlDB, kService},
        {1518, UpdateAddAdminGroup, kService},
        {1525, UpdateFirewallConf, kService},
        {0, UpdateUnlinkManUtil, kService},
        {0, UpdateUnlinkOldPHPConf, kService},
        {0, UpdateCrondConf, kService},
        {0, UpdateZoneInfo, kService},
        {547, UpdateMTUKey, kNet},
        {770, UpdatePasswdUserHomePathSet, kService},
        {770, UpdateUserConfInit, kService},
        {1527, UpdateZelkUserAppPrivilegeInit, kService},
        {2004, RemoveFileDeckPriv, kService},
        {775, UpdateCreateMailDeckUsers, kService},
        {865, UpgradeBondMTUKey, kNet},
        {867, UpdateConvertFTPWriteOnly, kService},
        {886, UpdateRemoveALB, kService},
        {886, UpdateConvertFTPBlockIP, kService},
        {887, UpdateSqueezeCenter, kService},
        {902, UpdateRemoveMailTestKey, kService},
        {1073, UpdateRemoveShadowWorldRead, kService},
        {1074, UpdateAddRunTelnetInZelkinfo, kService},
        {1100, UpdateAddRsyncCharSetInfo, kService},
        {1213, UpdateIPsdenyforIPv6, kService},
        {1312, UpgradeEA, kService},
        {1237, UpdateNetBkp, kService},
        {1565, UpdateNetbkpConfigServerName, kService},
        {1233, UpdateMovePgSQL, kService},
        {1239, UpdateSNMPConfigforIPv6, kService},
        {1244, UpdateMigrateISCSIConf, kService},
        {1311, UpdateSchedPowerConfig, UPDT_EVENT_BEFORE_QLAMD_START},
        {1835, UpdateForceEnableCurl, kService},
        {1891, UpdateRenamePPP0FirewallConf, kService},
        {1869, UpdateRenewUidGid, kService},
        {1911, UpdateTimezoneName, kService},
        {1918, UpdateStrCryptSecKeys, kService},
        {2123, UpdateFirewallExtraPorts, kService},
        {2134, UpdateDisableZendGuardLoader, kService},
        {2140, UpdateAddAdminUsersEntry, kService},
        {2150, UpdateDisableIntl, kService},
        {2156, UpdateAutoUpdateSchedule, kService},
        {2157, UpdateUPnPRouterConf, kService},
        {2170, UpdateMoveServerCACrt, kService},
        {2173, UpdateBkpSharesToFolders, kService},
        {2177, UpdateApacheAltPortConf, kService},
        {2178, UpdateEventPassCrypt, kService},
        {2198, UpdateSmbPasswdDropLowUid, kService},
        {2201, UpdateRemoveObsoleteRcScripts, kService},
        {2205, UpdateEventPassReCrypt, kService},
        {2205, UpdateSmsPassReCrypt, kService},
        {2520, UpdateNtpToNtpd, kService},
        {2532, UpdateSNMPLocalCommunity, kService},
        {2534, UpdateRecycleBinConf, kService},
        {2558, UpdateBackupMailServerConf, kService},
        {2615, UpdateNtpClientServerKeys, kService},
        {2615, UpdateDomainDNSKey, kService},
        {2636, UpdateNtpConf, kService},
        {2636, UpdateDDNSHeartbeat, kService},
    };
    const std::vector<Row> tableB = {
        {0, MigrateSetConfigureToNo, kSpace},
        {0, MigrateCheckZelkLog, kService},
        {0, MigrateCheckInfoMaxLanPort, kNet},
        {0, MigrateCheckDomainConf, kSpace},
        {0, MigrateRemovePciWifiConf, kNet},
    };
    auto check = [](const UPDTCONFSTEP *table, const std::vector<Row> &rows) {
        size_t i = 0;
        for (; table[i].step != nullptr; ++i) {
            SCOPED_TRACE("row " + std::to_string(i));
            ASSERT_LT(i, rows.size());
            EXPECT_EQ(table[i].threshold, rows[i].threshold);
            EXPECT_EQ(table[i].step, rows[i].step);
            EXPECT_EQ(table[i].event, rows[i].event);
        }
        EXPECT_EQ(i, rows.size());
        // The end row.
        EXPECT_EQ(table[i].threshold, 0u);
        EXPECT_EQ(table[i].event, static_cast<uint32_t>(UPDT_EVENT_ALL));
    };
    check(gConfStepTableA, tableA);
    check(gConfStepTableB, tableB);
}

// Both tables whole: 78 rows in A with thresholds from 547 to 2636 and
// four of 0, on the service-start event 75 times, network start twice and
// qlamd start once; B's five checks, all at 0.
TEST(ConfigSteps, TheTablesAreWhole)
{
    size_t rows = 0, zero = 0;
    uint32_t low = UINT32_MAX, high = 0;
    std::map<uint32_t, size_t> events;
    for (const UPDTCONFSTEP *r = gConfStepTableA; r->step != nullptr; ++r, ++rows) {
        if (r->threshold == 0) {
            ++zero;
        } else {
            low = std::min(low, r->threshold);
            high = std::max(high, r->threshold);
        }
        ++events[r->event];
    }
    EXPECT_EQ(rows, 78u);
    EXPECT_EQ(zero, 4u);
    EXPECT_EQ(low, 547u);
    EXPECT_EQ(high, 2636u);
    EXPECT_EQ(events, (std::map<uint32_t, size_t>{{kNet, 2}, {UPDT_EVENT_BEFORE_QLAMD_START, 1},
                                                  {kService, 75}}));
    std::vector<uint32_t> b;
    for (const UPDTCONFSTEP *r = gConfStepTableB; r->step != nullptr; ++r) {
        EXPECT_EQ(r->threshold, 0u);
        b.push_back(r->event);
    }
    EXPECT_EQ(b, (std::vector<uint32_t>{kSpace, kService, kNet, kSpace, kNet}));
}

TEST(ConfigSteps, AFailedStepDoesNotStopTheWalk)
{
    const UPDTCONFSTEP tableA[] = {
        {0, NotingStep<'a', 0>, kService},
        {0, NotingStep<'b', 0>, kService},
        {0, NotingStep<'c', -1>, kService},
        {700, NotingStep<'d', -5>, kService},
        {0, NotingStep<'e', 0>, kService},
        {0, nullptr, UPDT_EVENT_ALL},
    };
    const UPDTCONFSTEP tableB[] = {
        {0, NotingStep<'F', 0>, kService},
        {0, nullptr, UPDT_EVENT_ALL},
    };
    SyslogCapture log;
    gRan.clear();
    EXPECT_EQ(updt::RunConfigTables(tableA, tableB, 650, kService, 1), -1);
    EXPECT_EQ(Ran(), "abcdeF");
    SyncLog(log);
    // A row for every build says only that it failed; a row with a
    // threshold says what it updates before it runs.
    EXPECT_TRUE(LogHas(log, "failed to update config for version: 650"));
    EXPECT_TRUE(LogHas(log, "update config for version: 700"));
    EXPECT_FALSE(LogHas(log, "failed to update config for version: 700"));

    // A failure in table B alone fails the walk too.
    const UPDTCONFSTEP good[] = {{0, NotingStep<'a', 0>, kService}, {0, nullptr, UPDT_EVENT_ALL}};
    const UPDTCONFSTEP bad[] = {{0, NotingStep<'B', -1>, kService}, {0, nullptr, UPDT_EVENT_ALL}};
    EXPECT_EQ(updt::RunConfigTables(good, bad, 650, kService, 1), -1);
    EXPECT_EQ(updt::RunConfigTables(good, bad, 650, kService, 0), 0);

    // One row on its own.
    EXPECT_EQ(UPDTRunConfigStep(nullptr, 1, kService), -1);
    EXPECT_EQ(UPDTRunConfigStep(&tableA[5], 1, kService), 0);
    EXPECT_EQ(UPDTRunConfigStep(&tableA[3], 701, kService), 0);
}

// A step that fails with the error state it leaves.
template <int Result, int Error>
int StepLeaving()
{
    YLIBCErrorSetCode(Error);
    return Result;
}

// The full update fails on a step that could not write its file, never on
// the failures steps report for what they found: a failed step counts only
// with the error state of a failed write, sync or rename (or a full,
// read-only or failing disk) that it left itself.
TEST(ConfigSteps, OnlyAStepThatFailedAtWritingCountsAsAnUnwrittenFile)
{
    const struct {
        const char *name;
        int (*step)();
        bool writeFailed;
    } cases[] = {
        {"a step that found nothing to do", StepLeaving<-1, YLIB_ERR_NOT_FOUND>, false},
        {"a step without an error state", StepLeaving<-1, 0>, false},
        {"a step that succeeded after a failed write", StepLeaving<0, YLIB_ERR_WRITE>, false},
        {"a failed write", StepLeaving<-1, YLIB_ERR_WRITE>, true},
        {"a failed rename or folder sync", StepLeaving<-1, YLIB_ERR_RENAME>, true},
        {"a full disk", StepLeaving<-1, YLIB_ERR_NO_SPACE>, true},
        {"an I/O error", StepLeaving<-1, YLIB_ERR_IO>, true},
        {"a read-only disk", StepLeaving<-1, YLIB_ERR_READ_ONLY_FS>, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const UPDTCONFSTEP rows[] = {{0, c.step, kService}, {0, nullptr, UPDT_EVENT_ALL}};
        bool writeFailed = false;
        updt::RunConfigTables(rows, nullptr, 650, kService, 0, &writeFailed);
        EXPECT_EQ(writeFailed, c.writeFailed);
    }
    // The state an earlier step left is not the next one's.
    const UPDTCONFSTEP rows[] = {{0, StepLeaving<0, YLIB_ERR_WRITE>, kService},
                                 {0, NotingStep<'a', -1>, kService},
                                 {0, nullptr, UPDT_EVENT_ALL}};
    bool writeFailed = false;
    EXPECT_EQ(updt::RunConfigTables(rows, nullptr, 650, kService, 0, &writeFailed), -1);
    EXPECT_FALSE(writeFailed);
}

// The old build comes from the version file, the event from its name.
TEST(ConfigSteps, UpgradeReadsTheEventAndTheOldBuild)
{
    struct Case {
        const char *name;
        std::string versionFile;  // "" no file
        const char *event;
        int tableB;
        int result;
        std::string ran;
        std::string logLine;
    };
    const Case cases[] = {
        {"all", "buildnumber=\"500\"\n", "all", 1, 0, "abcdefVWX",
         "Original version number before upgrade: 500, event: all"},
        {"all without table B", "buildnumber=\"500\"\n", "all", 0, 0, "abcdef", ""},
        {"before_network_start", "buildnumber=\"500\"\n", "before_network_start", 1, 0, "bdX", ""},
        {"before_space_assemble", "buildnumber=\"500\"\n", "before_space_assemble", 1, 0, "V", ""},
        {"before_qlamd_start", "buildnumber=\"500\"\n", "before_qlamd_start", 1, 0, "e", ""},
        {"before_service_start", "buildnumber=\"2000\"\n", "before_service_start", 1, 0, "acfW", ""},
        {"trailing text after the digits", "buildnumber=\"548 beta\"\n", "before_network_start", 0, 0,
         "d", "Original version number before upgrade: 548 beta, event: before_network_start"},
        {"negative build", "buildnumber=\"-1\"\n", "all", 0, 0, "c", ""},
        {"event in other letter case", "buildnumber=\"500\"\n", "ALL", 1, -1, "", "bad parameters: ALL"},
        {"unknown event", "buildnumber=\"500\"\n", "before_network", 1, -1, "",
         "bad parameters: before_network"},
        {"build without digits", "buildnumber=\"abc\"\n", "all", 1, -1, "",
         "bad original version number: abc, event: all"},
        {"build 0", "buildnumber=\"0\"\n", "all", 1, -1, "", "bad original version number: 0, event: all"},
        {"no build number", "majorversion=\"4\"\n", "all", 1, -1, "",
         "failed to get buildnumber from /tmp/VERSION"},
        {"no version file", "", "all", 1, -1, "", "failed to get buildnumber from /tmp/VERSION"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::remove("/tmp/VERSION");
        if (!c.versionFile.empty()) writeFile("/tmp/VERSION", c.versionFile);
        SyslogCapture log;
        gRan.clear();
        EXPECT_EQ(updt::ConfigUpgrade("/tmp/VERSION", c.event, c.tableB, kTableA, kTableB), c.result);
        EXPECT_EQ(Ran(), c.ran);
        if (!c.logLine.empty()) {
            EXPECT_TRUE(log.waitFor(c.logLine)) << c.logLine;
        }
    }
    EXPECT_EQ(updt::ConfigUpgrade("", "all", 1, kTableA, kTableB), -1);
    EXPECT_EQ(updt::ConfigUpgrade(nullptr, "all", 1, kTableA, kTableB), -1);
    EXPECT_EQ(updt::ConfigUpgrade("/tmp/VERSION", nullptr, 1, kTableA, kTableB), -1);
    EXPECT_EQ(Ran(), "");
}

// The "-c" mode of the program: its exit status is the upgrade's result.
TEST(ConfigSteps, ConfigurationUpgradeModeOfTheProgram)
{
    struct Case {
        std::vector<std::string> args;
        std::string versionFile;  // "" no file
        int status;
    };
    const Case cases[] = {
        {{"-c", "all", "-p", "/tmp/VERSION"}, "buildnumber=\"1850\"\n", 0},
        {{"-c", "before_network_start", "-p", "/tmp/VERSION"}, "buildnumber=\"1850\"\n", 0},
        {{"-c", "before_space_assemble", "-p", "/tmp/VERSION"}, "buildnumber=\"1850\"\n", 0},
        {{"-c", "before_qlamd_start", "-p", "/tmp/VERSION"}, "buildnumber=\"1850\"\n", 0},
        {{"-p", "/tmp/VERSION", "-c", "before_service_start"}, "buildnumber=\"1850\"\n", 0},
        {{"-c", "All", "-p", "/tmp/VERSION"}, "buildnumber=\"1850\"\n", 255},
        {{"-c", "all", "-p", "/tmp/VERSION"}, "buildnumber=\"none\"\n", 255},
        {{"-c", "all", "-p", "/tmp/VERSION"}, "", 255},
        {{"-c", "all", "-p", ""}, "buildnumber=\"1850\"\n", 255},
    };
    // An appliance whose configuration every step of the program's tables
    // finds in order (an installed package's rc script among it), so that
    // only the mode's own errors fail. Build 1850 is past the open_basedir
    // steps, which report -1 after every change they make.
    ylib_testing::loadOldTree(YLIB_TEST_DATA_DIR "/tree2000.expected", 2000);
    writeFile("/usr/local/etc/rc.d/foo.sh", "#!/bin/sh\n", 0755);
    // Its time zone, an automatic power-on board and iSCSI targets of the
    // old one-file form.
    writeFile(ZELK_ZONE_DIR + std::string("Asia/Taipei"),
              readFile("/usr/share/zoneinfo/Asia/Taipei"));
    writeFile(ZELK_ZONE_LIST, "Asia/Taipei=CST-8\n");
    writeFile(ZELK_CLOCK_FILE, "ZONE=Timezone/Asia/Taipei\nUTC=false\nARC=false\n");
    writeFile(YLIB_INFO_CONF, readFile(YLIB_INFO_CONF) +
                                  "timezone=\"Asia/Taipei\"\nmax_iscsitrgs=\"32\"\n");
    writeFile(YLIB_INFO_DEFAULTS_CONF,
              readFile(YLIB_INFO_DEFAULTS_CONF) + "support_auto_poweron=\"yes\"\n");
    ylib_testing::addBiosDevice();
    ylib_testing::setBiosFeature(ZELK_BIOS_FEATURE_AUTO_POWERON, 1);
    makeDir("/usr/zelk/etc");
    for (const Case &c : cases) {
        std::string shown;
        for (const auto &a : c.args) shown += a + " ";
        SCOPED_TRACE(shown + c.versionFile);
        // Each run finds the old iSCSI file again (its targets converted by
        // an earlier run are passed over).
        writeFile("/etc/iscsitrg.conf",
                  "[t1]\ntid=1\nname=iqn.2008-01.old:t1\nenabled=yes\nrootpath=/dev/sdb\n"
                  "bytes=1048576\nauthen=no\nusername=\npassword=\nmutual=no\n"
                  "mutual_username=\nmutual_password=\nhdr_chksum=no\ndata_chksum=no\n"
                  "send_seg_bytes=262144\nrecv_seg_bytes=262144\n",
                  0600);
        std::remove("/tmp/VERSION");
        if (!c.versionFile.empty()) writeFile("/tmp/VERSION", c.versionFile);
        std::vector<std::string> argv = {YLIB_BUILD_DIR "/updater"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = run(argv);
        EXPECT_EQ(r.status, c.status) << r.err;
    }
}

// The program's own table on an appliance's files: an old build above
// every threshold runs only the rows of threshold 0 (the crontab is cleaned,
// "/etc/ntp.conf" of row 2636 stays); a build equal to a threshold runs that
// row; a build whose iSCSI migration fails (no old file) still runs the
// later rows and ends with 255.
TEST(ConfigSteps, ProgramRowsOfTheOldBuild)
{
    struct Case {
        unsigned build;
        int status;
        bool ntpConverted, zoneFixed;
    };
    const Case cases[] = {
        {2637, 0, false, false},
        {2636, 0, true, false},
        {1911, 0, true, true},
        {1244, 255, true, true},
    };
    const std::string ntp = "server a.example\nserver b.example\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.build);
        ylib_testing::loadOldTree(YLIB_TEST_DATA_DIR "/tree2000.expected", c.build);
        writeFile(ZELK_NTP_CONF, ntp);
        writeFile(ZELK_CRONTAB, "0 4 * * * root /usr/zelk/pgsql/bin/vacuumdb -a\n1 1 * * * root /bin/true\n");
        writeFile(YLIB_INFO_CONF, readFile(YLIB_INFO_CONF) + "timezone=\"Ekaterinberg\"\n");
        // The zone under the old firmware's name, set again at every
        // upgrade, and an installed package's rc script.
        writeFile(ZELK_ZONE_DIR + std::string("Ekaterinberg"),
                  readFile("/usr/share/zoneinfo/Asia/Yekaterinburg"));
        writeFile(ZELK_ZONE_LIST, "Ekaterinberg=YEKT-5\n");
        writeFile(ZELK_CLOCK_FILE, "ZONE=Timezone/Ekaterinberg\nUTC=false\nARC=false\n");
        writeFile("/usr/local/etc/rc.d/foo.sh", "#!/bin/sh\n", 0755);
        std::remove("/etc/iscsitrg.conf");
        const auto r = run({YLIB_BUILD_DIR "/updater", "-c", "before_service_start", "-p",
                            ylib_testing::kVersionFile});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(readFile(ZELK_CRONTAB), "1 1 * * * root /bin/true\n");
        EXPECT_EQ(readFile(ZELK_NTP_CONF) != ntp, c.ntpConverted);
        EXPECT_EQ(readFile(YLIB_INFO_CONF).find("Ekaterinburg") != std::string::npos, c.zoneFixed);
    }
}

// The network-start event of the program runs its two history rows and
// the two start-up checks of that event, and nothing of the other events:
// the MTU key of row 547 moves for a configuration of build 547 and stays
// for 548, the bond's MTU row (865) looks for the bond up to 865, and the
// two checks copy the number of LAN ports and drop the wireless files at
// every build.
TEST(ConfigSteps, ProgramRowsOfTheNetworkStart)
{
    struct Case {
        unsigned build;
        bool mtuKeyMoved, bondLooked;
    };
    const Case cases[] = {
        {547, true, true},
        {548, false, true},
        {865, false, true},
        {866, false, false},
    };
    const std::string net = "/etc/sysconfig/network-scripts/";
    const std::string crontab = "0 4 * * * root /usr/zelk/pgsql/bin/vacuumdb -a\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.build);
        ylib_testing::loadOldTree(YLIB_TEST_DATA_DIR "/tree2000.expected", c.build);
        writeFile(YLIB_INFO_CONF, readFile(YLIB_INFO_CONF) + "MTUValue=\"9000\"\n");
        std::string defaults = readFile(YLIB_INFO_DEFAULTS_CONF);
        const size_t ports = defaults.find("maxlanport=\"2\"");
        ASSERT_NE(ports, std::string::npos);
        writeFile(YLIB_INFO_DEFAULTS_CONF, defaults.replace(ports, 15, "maxlanport=\"4\""));
        writeFile(net + "ifcfg-wlan0", "DEVICE=wlan0\n");
        writeFile("/usr/zelk/etc/pci-wireless.info", "card\n");
        writeFile(ZELK_CRONTAB, crontab);
        SyslogCapture log;
        const auto r = run({YLIB_BUILD_DIR "/updater", "-c", "before_network_start", "-p",
                            ylib_testing::kVersionFile});
        EXPECT_EQ(r.status, 0) << r.err;
        SyncLog(log);
        const std::string info = readFile(YLIB_INFO_CONF);
        EXPECT_EQ(info.find("MTUValue") == std::string::npos, c.mtuKeyMoved) << info;
        EXPECT_EQ(info.find("eth0_mtu=\"9000\"") != std::string::npos, c.mtuKeyMoved) << info;
        EXPECT_EQ(LogHas(log, "UpgradeBondMTUKey, err=0"), c.bondLooked);
        EXPECT_NE(info.find("maxlanport=\"4\""), std::string::npos) << info;
        EXPECT_NE(access((net + "ifcfg-wlan0").c_str(), F_OK), 0);
        EXPECT_NE(access("/usr/zelk/etc/pci-wireless.info", F_OK), 0);
        // No row of another event ran: the crontab's clean-up belongs to
        // the service start.
        EXPECT_EQ(readFile(ZELK_CRONTAB), crontab);
    }
}

// ---- A run killed inside the database rows, and the run after it ----

// Every entry below the folders and the single files: kind, mode, owner and
// content (a link's target), so two trees compare whole.
std::map<std::string, std::string> TreeOf(const std::vector<std::string> &roots)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    auto note = [&out](const fs::path &p) {
        struct stat st {};
        if (lstat(p.c_str(), &st) != 0) return;
        std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" +
                           std::to_string(st.st_gid) + " ";
        if (S_ISLNK(st.st_mode)) {
            what += "-> " + fs::read_symlink(p).string();
        } else if (S_ISREG(st.st_mode)) {
            what += readFile(p.string());
        }
        out[p.string()] = what;
    };
    for (const std::string &root : roots) {
        note(root);
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(root, ec))) continue;
        for (const auto &e : fs::recursive_directory_iterator(root)) note(e.path());
    }
    return out;
}

// Runs the program's own database rows (the dump of A21, the move of A47)
// for a build-500 configuration in a child process, as the updater does;
// the child's pid is left where a stand-in can kill it. Its wait status.
int RunDatabaseRows()
{
    std::vector<UPDTCONFSTEP> rows;
    for (const UPDTCONFSTEP *r = gConfStepTableA; r->step != nullptr; ++r)
        if (r->step == UpdateBackupPgSqlDB || r->step == UpdateMovePgSQL) rows.push_back(*r);
    EXPECT_EQ(rows.size(), 2u);
    rows.push_back({0, nullptr, UPDT_EVENT_ALL});
    const UPDTCONFSTEP noChecks[] = {{0, nullptr, UPDT_EVENT_ALL}};
    const pid_t pid = fork();
    if (pid == 0) {
        writeFile("/tmp/step-runner.pid", std::to_string(getpid()));
        const int r = updt::RunConfigTables(rows.data(), noChecks, 500, kService, 0);
        _exit(r < 0 ? 1 : 0);
    }
    int status = -1;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// The stand-in kills the step runner on its first call with this argument
// while "/tmp/kill-at" names it.
std::string KillerBody(const std::string &name, const std::string &body)
{
    return "if [ \"$(cat /tmp/kill-at 2>/dev/null)\" = \"" + name + "\" ] && [ \"$1\" = \"" +
           name + "\" ]; then rm -f /tmp/kill-at; kill -KILL \"$(cat /tmp/step-runner.pid)\"; fi\n" +
           body;
}

TEST(ConfigSteps, AKilledDatabaseRowIsFinishedByTheNextRun)
{
    struct Case {
        const char *name;
        bool savedFolder;  // an earlier firmware's "@pgsql" and its note
        const char *killAt;
    };
    const Case cases[] = {
        {"database script at its start", false, "start"},
        {"database script at its stop, the dumps written", false, "stop"},
        {"storage tool naming the saved folder's volume", true, "--get-volpath"},
    };
    ylib_testing::Volume system("/var/database", 16 << 20);
    ylib_testing::Volume vol("/volume1", 16 << 20);
    ylib_testing::StandinProgram raid("/bin/get_key_value", "echo yes\n");
    ylib_testing::StandinProgram rc("/usr/zelk/etc/rc.d/S20pgsql.sh",
                                    KillerBody("start", KillerBody("stop", "exit 0\n")));
    ylib_testing::StandinProgram dump("/usr/zelk/pgsql/bin/pg_dump", "echo \"dump of $5\"\n");
    ylib_testing::StandinProgram index("/usr/zelk/bin/zelkindex", "exit 0\n");
    ylib_testing::StandinProgram tool("/usr/zelk/bin/spacetool",
                                      KillerBody("--get-volpath", "echo /volume1\n"));
    const std::vector<std::string> tree = {"/var/database", "/volume1", "/var/services",
                                           YLIB_INFO_CONF, "/.pgsql_bkp"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto plant = [&c] {
            ylib_testing::emptyFolder("/var/database");
            ylib_testing::emptyFolder("/volume1");
            ylib_testing::removeTree("/var/services");
            ylib_testing::removeTree("/.pgsql_bkp");
            writeFile(YLIB_INFO_CONF, "hostname=\"box\"\n");
            writeFile("/var/database/pgsql/base/1/1259", "table data", 0600);
            writeFile("/var/database/pgsql/postgresql.conf", "port = 5432\n", 0600);
            if (c.savedFolder) {
                writeFile("/.pgsql_bkp", "0a1b2c3d-4e5f\n");
                writeFile("/volume1/@pgsql/base/1/1259", "saved data", 0600);
            }
        };
        plant();
        ASSERT_EQ(RunDatabaseRows(), 0);
        const auto whole = TreeOf(tree);
        // The whole run dumped the databases and put the data on the volume.
        EXPECT_EQ(whole.count("/volume1/.@pgsql_upgrade/photo.sql"), 1u);
        EXPECT_EQ(readFile("/volume1/@database/pgsql/base/1/1259"),
                  c.savedFolder ? "saved data" : "table data");
        EXPECT_EQ(whole.count("/var/services/pgsql"), 1u);

        plant();
        writeFile("/tmp/kill-at", c.killAt);
        const int killed = RunDatabaseRows();
        EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
        EXPECT_NE(access("/tmp/kill-at", F_OK), 0) << "the stand-in was reached";
        EXPECT_EQ(RunDatabaseRows(), 0);
        EXPECT_EQ(TreeOf(tree), whole);
    }
}

} // namespace
