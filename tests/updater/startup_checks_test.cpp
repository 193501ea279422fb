// The checks of the start-up stages: the "configured" mark, old class logs
// of another platform, the LAN port count, a domain membership on hardware
// without domain support, and the wireless files.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/file_state.h"
#include "testing/support/fixtures/updater_tests.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/lock_holder.h"
#include "testing/support/standins/standin_join.h"
#include "testing/support/standins/standin_services.h"
#include "updt_steps.h"
#include "ylib_file.h"
#include "ylib_lock.h"
#include "zelk_share.h"

namespace {

using namespace ylib_testing;

// A mark counts only when it is a plain file, and one of the two is enough. In the second row
// /.WEBINST_OK is a folder and counts for nothing, yet the file /.GRINST_OK keeps the "yes"; in
// the third row the folder stands alone and the key turns to "no".
TEST(StartupChecks, ConfiguredMarkFollowsTheInstallationMarks)
{
    struct Case {
        const char *name;
        bool webFile, webFolder, grFile;
        std::string after;
    };
    const Case cases[] = {
        {"web mark", true, false, false, "configured=\"yes\"\n"},
        {"web mark a folder, other mark a file", false, true, true, "configured=\"yes\"\n"},
        {"web mark a folder only", false, true, false, "configured=\"no\"\n"},
        {"no mark", false, false, false, "configured=\"no\"\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The row before may have left a file or a folder here, and a leftover file would hold the
        // next row at "yes".
        removeTree("/.WEBINST_OK");
        std::remove("/.GRINST_OK");
        if (c.webFile) writeFile("/.WEBINST_OK", "");
        if (c.webFolder) makeDir("/.WEBINST_OK");
        if (c.grFile) writeFile("/.GRINST_OK", "");
        // Every row starts from "yes", so a "no" afterwards can only come from the call.
        writeFile("/etc/zelkinfo.conf", "configured=\"yes\"\n");
        EXPECT_EQ(MigrateSetConfigureToNo(), 0);
        EXPECT_EQ(readFile("/etc/zelkinfo.conf"), c.after);
    }
}

// The logs share one fate: each row writes them all and expects all of them kept or all of them
// gone.
const std::vector<std::string> kClassLogs = {
    "/var/log/zelksys.log", "/var/log/zelkman1.log", "/var/log/zelkconn.log",
    "/var/log/zelkbackup.log", "/var/log/zelkcopy.log", "/var/log/zelknetbkp.log",
    "/var/log/zelksur.log"};

// The logs survive only when both comparisons answer 1. One mismatch is enough to drop them, and
// so is an old system that left nothing to compare with.
TEST(StartupChecks, OldLogsStayOnlyOnAPlatformOfTheSameOrderAndAlignment)
{
    // The running system's database server tells its alignment: 8.
    StandinProgram controlData("/usr/zelk/pgsql/bin/pg_controldata", "echo 8\n");
    struct Case {
        const char *name;
        std::string oldInfo;  // "<none>": no old system's files
        std::string oldAlign;  // "" none recorded
        // Expected answers of IsSameEndian and IsSameMaxAlign: 1 the same, 0 different, -1 when
        // there are no old files to judge by.
        int endian, align;
        bool kept;
    };
    // The second and third rows each change one input of the first: alignment 4 against the
    // running 8 turns only align to 0, and another unique value turns only endian to 0.
    const Case cases[] = {
        {"same platform", "unique=\"zelkoran_ppc853x_TS-509\"\n", "8", 1, 1, true},
        {"other alignment", "unique=\"zelkoran_ppc853x_TS-509\"\n", "4", 1, 0, false},
        {"other byte order", "unique=\"zelkoran_x86_TS-809\"\n", "8", 0, 1, false},
        {"no old system's files", "<none>", "", -1, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        removeTree("/.old_patch_info");
        if (c.oldInfo != "<none>") {
            writeFile("/.old_patch_info/zelkinfo.conf", c.oldInfo);
            if (!c.oldAlign.empty())
                writeFile("/.old_patch_info/.system_info/pgsql_alignment", c.oldAlign + "\n");
        }
        // Written anew for each row, because a row that drops the logs leaves none for the next.
        for (const auto &f : kClassLogs) writeFile(f, "ZELK old ring\n");
        EXPECT_EQ(IsSameEndian(), c.endian);
        EXPECT_EQ(IsSameMaxAlign(), c.align);
        // The capture has to exist before the call whose lines are awaited below.
        SyslogCapture log;
        EXPECT_EQ(MigrateCheckZelkLog(), 0);
        for (const auto &f : kClassLogs) EXPECT_EQ(exists(f), c.kept) << f;
        if (!c.kept) {
            EXPECT_TRUE(log.waitFor("updater_lib:"));
            EXPECT_TRUE(log.waitFor("Clean old syslog file"));
        }
    }
}

// The value in the defaults wins over the one in /etc, and the other keys there stay.
TEST(StartupChecks, LanPortCountComesFromTheDefaults)
{
    writeFile("/etc.defaults/zelkinfo.conf", "maxlanport=\"2\"\n");
    writeFile("/etc/zelkinfo.conf", "maxlanport=\"1\"\nhostname=\"box\"\n");
    EXPECT_EQ(MigrateCheckInfoMaxLanPort(), 0);
    EXPECT_EQ(readFile("/etc/zelkinfo.conf"), "maxlanport=\"2\"\nhostname=\"box\"\n");
    // Without the key in the defaults there is nothing to copy: the call fails and the 2 written
    // by the first half must survive.
    writeFile("/etc.defaults/zelkinfo.conf", "hostname=\"x\"\n");
    EXPECT_EQ(MigrateCheckInfoMaxLanPort(), -1);
    EXPECT_EQ(readFile("/etc/zelkinfo.conf"), "maxlanport=\"2\"\nhostname=\"box\"\n");
}

const char kJoinedConf[] = "[global]\n\tsecurity=ads\n\trealm=CORP.EXAMPLE.COM\n"
                           "\tworkgroup=CORP\n\tpassword server=127.0.0.1\n";

// Builds a machine with Samba and user homes switched on. The defaults text decides whether
// domains are supported, the smb.conf text whether the machine is joined.
void SetUpDomain(const std::string &defaults, const char *smbConf)
{
    makeDir("/usr/zelk/etc/private");
    makeDir("/var/log");
    writeFile("/etc.defaults/zelkinfo.conf", defaults);
    writeFile(ZELK_SMB_CONF, smbConf);
    // domainjoined says "yes" in every case, even with an smb.conf that has security=user. The row
    // that is not joined therefore shows that smb.conf decides, not this key.
    writeFile("/etc/zelkinfo.conf", "runsamba=yes\ndomainjoined=\"yes\"\nenableduserhome=\"yes\"\n");
    writeFile("/etc/nsswitch.conf", "passwd: files winbind\nshadow: files winbind\n"
                                    "group: files winbind\nhosts: files\n");
    ylib_testing::installJoinTools();
    ylib_testing::installRcScripts({"S80samba.sh"});
    StandinProgram("/usr/zelk/bin/zelkdctest", "exit 0\n");
}

// Leaving takes both conditions: no support in the defaults and a joined smb.conf. An absent
// supportdomain key counts as no support, and "YES" in capitals counts as support.
TEST(StartupChecks, DomainIsLeftOnlyOnHardwareWithoutDomainSupport)
{
    struct Case {
        const char *name;
        std::string defaults;
        const char *smbConf;
        bool left;
    };
    const Case cases[] = {
        {"supported", "supportdomain=\"YES\"\n", kJoinedConf, false},
        {"not supported, not joined", "supportdomain=\"no\"\n",
         "[global]\n\tsecurity=user\n\tworkgroup=WORKGROUP\n", false},
        {"not supported, joined", "", kJoinedConf, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUpDomain(c.defaults, c.smbConf);
        // Kept to prove that a row which does not leave the domain changes nothing in smb.conf.
        const std::string before = readFile(ZELK_SMB_CONF);
        EXPECT_EQ(MigrateCheckDomainConf(), 0);
        if (!c.left) {
            EXPECT_EQ(readFile(ZELK_SMB_CONF), before);
            EXPECT_EQ(confValue(kInfoConf, "enableduserhome"), "yes");
            continue;
        }
        const std::string conf = readFile(ZELK_SMB_CONF);
        EXPECT_NE(conf.find("security=user"), std::string::npos) << conf;
        EXPECT_NE(conf.find("workgroup=WORKGROUP"), std::string::npos) << conf;
        EXPECT_EQ(readFile("/etc/nsswitch.conf").find("winbind"), std::string::npos);
        EXPECT_EQ(confValue(kInfoConf, "enableduserhome"), "no");
        // Although runsamba is yes, leaving the domain only rewrites files and runs no rc script.
        EXPECT_TRUE(ylib_testing::rcRuns().empty());
    }
}

TEST(StartupChecks, UserHomesStayOnWhileAnotherProcessHoldsTheSettingsLock)
{
    SetUpDomain("", kJoinedConf);
    LockHolder holder(YLIB_LOCK_ZELKINFO | YLIB_LOCK_EX);
    ASSERT_TRUE(holder.held());
    // The answer is still 0, so a caller cannot tell from it that the user homes key was skipped.
    EXPECT_EQ(MigrateCheckDomainConf(), 0);
    // The domain is left, but the key is not written without the lock.
    EXPECT_NE(readFile(ZELK_SMB_CONF).find("security=user"), std::string::npos);
    EXPECT_EQ(confValue(kInfoConf, "enableduserhome"), "yes");
}

// A missing support_pci_wifi key means no card. The wireless, bridge and access point files then
// go together, and eth0 is taken out of the bridge.
TEST(StartupChecks, WirelessFilesGoWithoutAPciWirelessCard)
{
    const std::vector<std::string> files = {
        "/etc/sysconfig/network-scripts/ifcfg-wlan0", "/etc/sysconfig/network-scripts/ifcfg-lbr0",
        "/etc/sysconfig/network-scripts/ifcfg-br0",   "/usr/zelk/etc/pci-wireless.info",
        "/etc/dhcpd/dhcpd-lbr0-lbr0.info",            "/etc/dhcpd/dhcpd-lbr0-lbr0.conf",
        "/etc/hostapd/hostapd-wlan0.info",            "/etc/hostapd/hostapd-wlan0.conf"};
    const std::string eth0 = "/etc/sysconfig/network-scripts/ifcfg-eth0";
    for (const bool card : {true, false}) {
        SCOPED_TRACE(card ? "card" : "no card");
        writeFile("/etc.defaults/zelkinfo.conf", card ? "support_pci_wifi=\"Yes\"\n" : "");
        for (const auto &f : files) writeFile(f, "x\n");
        writeFile(eth0, "DEVICE=eth0\nBRIDGE=br0\nONBOOT=yes\n");
        // Lies in the same folder as two of the files that go, so it shows that removal goes by
        // file name and not by folder.
        writeFile("/etc/dhcpd/dhcpd-eth0-eth0.conf", "kept\n");
        EXPECT_EQ(MigrateRemovePciWifiConf(), 0);
        for (const auto &f : files) EXPECT_EQ(exists(f), card) << f;
        // Only the BRIDGE line goes, since the file for br0 is removed too; the lines around it
        // keep their order.
        EXPECT_EQ(readFile(eth0),
                  card ? "DEVICE=eth0\nBRIDGE=br0\nONBOOT=yes\n" : "DEVICE=eth0\nONBOOT=yes\n");
        EXPECT_TRUE(exists("/etc/dhcpd/dhcpd-eth0-eth0.conf"));
    }
}

}  // namespace
