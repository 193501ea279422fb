// The configuration step dispatcher: which rows of the step tables run for
// an event and the build of the firmware that wrote the configuration, in
// what order, and what the configuration-upgrade mode of the program gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testing/support/fixture.h"
#include "testing/support/old_tree.h"
#include "tests/updater/patch_fixture.h"
#include "updater/internal/conf_steps.h"
#include "updt_confstep.h"
#include "updt_steps.h"

namespace {

using patch_fixture::LogHas;
using patch_fixture::SyncLog;
using ylib_testing::run;
using ylib_testing::SyslogCapture;
using ylib_testing::writeFile;

std::vector<std::string> gRan;

// A step that notes its name and answers with the result.
template <char Name, int Result>
int Step()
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
    {2000, Step<'a', 0>, kService},
    {547, Step<'b', 0>, kNet},
    {0, Step<'c', 0>, kService},
    {865, Step<'d', 1>, kNet},  // any result not below 0 is a success
    {1311, Step<'e', 0>, kQlamd},
    {3000000000u, Step<'f', 0>, kService},
    {0, nullptr, UPDT_EVENT_ALL},
    {0, Step<'z', 0>, kService},  // past the end: never runs
};
const UPDTCONFSTEP kTableB[] = {
    {0, Step<'V', 0>, kSpace},
    {0, Step<'W', 0>, kService},
    {0, Step<'X', 0>, kNet},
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
        {555, UpdateSmmspGroup, kService},
        {1320, UpgradePHPUserSetting, kService},
        {1403, UpdatePHPUserSettingDisplayErrors, kService},
        {1521, UpdateAddNewPathToOpenBaseDir, kService},
        {1537, UpdateHttpsSetting, kService},
        {1540, UpdateForceEnablePdoPgsql, kService},
        {1565, UpdatePHPUserSettingSafeModeExecDir, kService},
        {1806, UpdateAddEtcDefToOpenBaseDir, kService},
        {1806, UpdateForceEnableMbstring, kService},
        {1593, UpdateUsrZelkEtcPreference, kService},
        {807, UpgradeCodePage, kService},
        {1507, UpdateDefaultFanSpeedType, kService},
        {1518, UpdateAddAdminGroup, kService},
        {1525, UpdateFirewallConf, kService},
        {0, UpdateUnlinkManUtil, kService},
        {0, UpdateUnlinkOldPHPConf, kService},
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
        {902, UpdateRemoveMailTestKey, kService},
        {1073, UpdateRemoveShadowWorldRead, kService},
        {1074, UpdateAddRunTelnetInZelkinfo, kService},
        {1100, UpdateAddRsyncCharSetInfo, kService},
        {1213, UpdateIPsdenyforIPv6, kService},
        {1312, UpgradeEA, kService},
        {1239, UpdateSNMPConfigforIPv6, kService},
        {1835, UpdateForceEnableCurl, kService},
        {1891, UpdateRenamePPP0FirewallConf, kService},
        {1869, UpdateRenewUidGid, kService},
        {2123, UpdateFirewallExtraPorts, kService},
        {2134, UpdateDisableZendGuardLoader, kService},
        {2140, UpdateAddAdminUsersEntry, kService},
        {2150, UpdateDisableIntl, kService},
        {2157, UpdateUPnPRouterConf, kService},
        {2170, UpdateMoveServerCACrt, kService},
        {2177, UpdateApacheAltPortConf, kService},
        {2198, UpdateSmbPasswdDropLowUid, kService},
        {2201, UpdateRemoveObsoleteRcScripts, kService},
        {2532, UpdateSNMPLocalCommunity, kService},
        {2534, UpdateRecycleBinConf, kService},
        {2558, UpdateBackupMailServerConf, kService},
        {2615, UpdateDomainDNSKey, kService},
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

TEST(ConfigSteps, AFailedStepDoesNotStopTheWalk)
{
    const UPDTCONFSTEP tableA[] = {
        {0, Step<'a', 0>, kService},
        {0, Step<'b', 0>, kService},
        {0, Step<'c', -1>, kService},
        {700, Step<'d', -5>, kService},
        {0, Step<'e', 0>, kService},
        {0, nullptr, UPDT_EVENT_ALL},
    };
    const UPDTCONFSTEP tableB[] = {
        {0, Step<'F', 0>, kService},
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
    const UPDTCONFSTEP good[] = {{0, Step<'a', 0>, kService}, {0, nullptr, UPDT_EVENT_ALL}};
    const UPDTCONFSTEP bad[] = {{0, Step<'B', -1>, kService}, {0, nullptr, UPDT_EVENT_ALL}};
    EXPECT_EQ(updt::RunConfigTables(good, bad, 650, kService, 1), -1);
    EXPECT_EQ(updt::RunConfigTables(good, bad, 650, kService, 0), 0);

    // One row on its own.
    EXPECT_EQ(UPDTRunConfigStep(nullptr, 1, kService), -1);
    EXPECT_EQ(UPDTRunConfigStep(&tableA[5], 1, kService), 0);
    EXPECT_EQ(UPDTRunConfigStep(&tableA[3], 701, kService), 0);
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
    ylib_testing::old_tree::load(YLIB_TEST_DATA_DIR "/tree2000.expected", 2000);
    writeFile("/usr/local/etc/rc.d/foo.sh", "#!/bin/sh\n", 0755);
    for (const Case &c : cases) {
        std::string shown;
        for (const auto &a : c.args) shown += a + " ";
        SCOPED_TRACE(shown + c.versionFile);
        std::remove("/tmp/VERSION");
        if (!c.versionFile.empty()) writeFile("/tmp/VERSION", c.versionFile);
        std::vector<std::string> argv = {YLIB_BUILD_DIR "/updater"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = run(argv);
        EXPECT_EQ(r.status, c.status) << r.err;
    }
}

} // namespace
