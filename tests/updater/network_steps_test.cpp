// The migration steps of the network keys, the bond, telnet, SNMP, the
// rsync server, the UPnP router entry and the DDNS heartbeat, each run on
// small files and compared whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/support/fixtures/updater_tests.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/net_link.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/sys_tree.h"
#include "updt_steps.h"

namespace {

using namespace ylib_testing;

// Writes small configuration files, calls one migration step directly, and compares the complete
// file it leaves along with its return value. Several steps run twice on the same files, because a
// repeated upgrade must not add or change anything further. The files are shared between rows and
// tests, kInfoConf above all, so each case writes its inputs anew before the step. A return of -1
// does not by itself mean that nothing was written.
const std::string kSnmp = "/usr/zelk/etc/snmpd.conf";

TEST(NetworkSteps, MtuKeysMoveToTheirPresentNames)
{
    struct Case {
        const char *name;
        std::string info;
        // The step is part of the row, so two different steps can share one table.
        int (*step)(void);
        std::string after;
    };
    // The value moves unchanged to the new key. An empty one must not leave an eth0_mtu="" line
    // behind.
    const Case cases[] = {
        {"MTUValue becomes eth0_mtu", "hostname=\"box\"\nMTUValue=\"9000\"\n", UpdateMTUKey,
         "hostname=\"box\"\neth0_mtu=\"9000\"\n"},
        {"an empty MTUValue only goes", "MTUValue=\"\"\nhostname=\"box\"\n", UpdateMTUKey,
         "hostname=\"box\"\n"},
        {"no MTUValue", "hostname=\"box\"\n", UpdateMTUKey, "hostname=\"box\"\n"},
        // No bond0 among the links: nothing to copy.
        {"no bond", "eth0_mtu=\"9000\"\n", UpgradeBondMTUKey, "eth0_mtu=\"9000\"\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(kInfoConf, c.info);
        EXPECT_EQ(c.step(), 0);
        EXPECT_EQ(readFile(kInfoConf), c.after);
    }
}

// Adaptive load balancing becomes active backup through the bond's own
// writer (its files and the network restart); other modes are left alone.
TEST(NetworkSteps, AdaptiveLoadBalancingBecomesActiveBackup)
{
    const std::string dir = "/etc/sysconfig/network-scripts/";
    writeFile(dir + "ifcfg-eth0", "DEVICE=eth0\nBOOTPROTO=static\nIPADDR=192.168.1.10\n"
                                  "NETMASK=255.255.255.0\nONBOOT=yes\n");
    writeFile(dir + "ifcfg-eth1", "DEVICE=eth1\nBOOTPROTO=dhcp\nONBOOT=yes\n");
    installNetPlugin();
    StandinProgram rc = rcNetworkStandin();
    SysTree sys;
    // The modes have the form of the kernel's bonding mode file, a name and its number. The call
    // record stays empty through both rounds, so neither mode may cause a restart.
    for (const char *mode : {"802.3ad 4", "active-backup 1"}) {
        SCOPED_TRACE(mode);
        sys.addBond("bond0", "eth0 eth1", mode);
        EXPECT_EQ(UpdateRemoveALB(), 0);
        EXPECT_TRUE(rc.calls().empty());
    }
    sys.addBond("bond0", "eth0 eth1", "balance-alb 6");
    EXPECT_EQ(UpdateRemoveALB(), 0);
    EXPECT_FALSE(rc.calls().empty());
    // The restart alone proves little: the bond's own file must carry the new mode as well.
    EXPECT_NE(readFile(dir + "ifcfg-bond0").find("mode=active-backup"), std::string::npos)
        << readFile(dir + "ifcfg-bond0");
}

TEST(NetworkSteps, TelnetLinesDecideTheSwitch)
{
    struct Case {
        const char *name;
        std::string inetd;
        std::string inetdAfter;
        std::string infoAfter;
    };
    const std::string ftp = "ftp\tstream\ttcp\tnowait\troot\t/usr/sbin/ftpd\tftpd\n";
    // Only an active line whose service is exactly telnet gives "yes". "#telnet" is removed, but
    // "# telnet" with a blank after the sign is an ordinary comment and stays, and "telnetd"
    // counts as another service.
    const Case cases[] = {
        {"a commented-out telnet line goes", ftp + "#telnet\tstream\ttcp\tnowait\troot\ttelnetd\n",
         ftp, "hostname=\"box\"\nruntelnet=\"no\"\n"},
        {"telnet after blanks switches it on", "  telnet stream tcp nowait root telnetd\n" + ftp,
         "  telnet stream tcp nowait root telnetd\n" + ftp, "hostname=\"box\"\nruntelnet=\"yes\"\n"},
        {"telnetd is not telnet", "telnetd\tstream\n# telnet\tstream\n",
         "telnetd\tstream\n# telnet\tstream\n", "hostname=\"box\"\nruntelnet=\"no\"\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys start as "yes", so a "no" can only come from the step. The old telnet key must
        // be gone in every row.
        writeFile(kInfoConf, "hostname=\"box\"\ntelnet=\"yes\"\nruntelnet=\"yes\"\n");
        writeFile("/etc/inetd.conf", c.inetd);
        EXPECT_EQ(UpdateAddRunTelnetInZelkinfo(), 0);
        EXPECT_EQ(readFile("/etc/inetd.conf"), c.inetdAfter);
        EXPECT_EQ(readFile(kInfoConf), c.infoAfter);
        // The second run finds neither the old key nor the commented line and must reach the same
        // answer from what is left.
        EXPECT_EQ(UpdateAddRunTelnetInZelkinfo(), 0);
        EXPECT_EQ(readFile(kInfoConf), c.infoAfter) << "second run";
    }
    // Without the file telnet is off; a file that cannot be read leaves the
    // old switch as it was.
    const std::string old = "hostname=\"box\"\ntelnet=\"yes\"\nruntelnet=\"yes\"\n";
    writeFile(kInfoConf, old);
    removeTree("/etc/inetd.conf");
    // The step reports -1 for the missing file, yet has already removed the old key and written
    // runtelnet="no".
    EXPECT_EQ(UpdateAddRunTelnetInZelkinfo(), -1);
    EXPECT_EQ(readFile(kInfoConf), "hostname=\"box\"\nruntelnet=\"no\"\n");
    writeFile(kInfoConf, old);
    // A folder in place of the file makes reading fail even for root, whom permission bits would
    // not stop.
    makeDir("/etc/inetd.conf");
    EXPECT_EQ(UpdateAddRunTelnetInZelkinfo(), -1);
    EXPECT_EQ(readFile(kInfoConf), old);
}

TEST(NetworkSteps, TheFilteredInetdFolderIsSyncedAfterTheRename)
{
    writeFile(kInfoConf, "hostname=\"box\"\n");
    // The mode and group are unusual on purpose, so that defaults given to a replacement file
    // would be noticed. The only line is one the step drops, which forces a rewrite and leaves the
    // file empty.
    writeFile("/etc/inetd.conf", "#telnet\tstream\ttcp\tnowait\troot\ttelnetd\n", 0640, 0, 5);
    ylib_testing::clearTrace();
    ylib_testing::traceSyncs(true);
    EXPECT_EQ(UpdateAddRunTelnetInZelkinfo(), 0);
    ylib_testing::traceSyncs(false);
    EXPECT_EQ(readFile("/etc/inetd.conf"), "");
    // A rename survives a power cut only once the folder holding the name has been synced, so the
    // sync has to come after it.
    EXPECT_TRUE(ylib_testing::folderSyncedAfterRename(ylib_testing::trace(), "/etc/inetd.conf"));
    struct stat st {};
    ASSERT_EQ(stat("/etc/inetd.conf", &st), 0);
    // The renamed file is a new one, so mode and group have to be carried over from the old. The
    // mask drops the file type bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, 5u);
}

TEST(NetworkSteps, SnmpCommunityLinesAreAddedOnce)
{
    struct Case {
        const char *name;
        std::string info;
        std::string defaults;
        std::string snmp;   // "" no file
        std::string after;  // after A48 then A71, twice
        // Expected from the first IPv6 step only. By the second run the local community step has
        // created the file, so that run expects 0 in every row.
        int ipv6Result;
    };
    const std::string pub = "syslocation here\nrocommunity public default\n";
    // A missing final line end must be supplied before appending, or two entries would merge into
    // one line. With SNMP off, the whole file is replaced by the local line. A community of "abcd"
    // is taken from the defaults, while "ABCD" falls back to pirw.
    const Case cases[] = {
        {"both lines appended", "runsnmpd=\"yes\"\n", "", pub,
         pub + "rocommunity6 public default\nrocommunity pirw localhost\n", 0},
        {"a file without a last line end", "runsnmpd=\"yes\"\n", "",
         "rocommunity public default",
         "rocommunity public default\nrocommunity6 public default\nrocommunity pirw localhost\n",
         0},
        {"no community line: only the local one", "runsnmpd=\"yes\"\n", "",
         "syslocation here\n", "syslocation here\nrocommunity pirw localhost\n", 0},
        {"SNMP off keeps the local line alone", "runsnmpd=\"no\"\n", "", pub,
         "rocommunity pirw localhost\n", 0},
        {"the defaults' community", "runsnmpd=\"yes\"\n", "snmp_local_community=\"abcd\"\n",
         "syslocation here\n", "syslocation here\nrocommunity abcd localhost\n", 0},
        {"a community that is not four lower-case letters", "runsnmpd=\"yes\"\n",
         "snmp_local_community=\"ABCD\"\n", "syslocation here\n",
         "syslocation here\nrocommunity pirw localhost\n", 0},
        {"no file", "runsnmpd=\"no\"\n", "", "", "rocommunity pirw localhost\n", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(kInfoConf, c.info);
        // Written even when empty, so that a community from an earlier row does not carry over.
        writeFile("/etc.defaults/zelkinfo.conf", c.defaults);
        removeTree(kSnmp);
        if (!c.snmp.empty())
            writeFile(kSnmp, c.snmp);
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run == 0 ? "first run" : "second run");
            // The IPv6 step goes first, which puts the rocommunity6 line ahead of the local one.
            // On the second run it meets the local rocommunity line, and the file must still end
            // up the same.
            EXPECT_EQ(UpdateSNMPConfigforIPv6(), run == 0 ? c.ipv6Result : 0);
            EXPECT_EQ(UpdateSNMPLocalCommunity(), 0);
            EXPECT_EQ(readFile(kSnmp), c.after);
        }
    }
}

TEST(NetworkSteps, UpnpRouterEntryNeedsAUsableGateway)
{
    const std::string router = "/etc/portforward/router.conf";
    const std::string old = "[10.0.0.1]\nrouter_type=manual\n";
    writeFile(router, old);
    writeFile(kInfoConf, "hostname=\"box\"\n");
    // With no mapping key the step succeeds without needing a gateway.
    EXPECT_EQ(UpdateUPnPRouterConf(), 0) << "mapping off";
    writeFile(kInfoConf, "runupnpportmapping=\"yes\"\n");
    // No default route: the gateway reads as 0.0.0.0 or nothing.
    EXPECT_EQ(UpdateUPnPRouterConf(), -1);
    EXPECT_EQ(readFile(router), old);

    addVeth({"eth0", true, true, "192.168.7.10/24"});
    ASSERT_EQ(run({"ip", "route", "add", "default", "via", "192.168.7.1"}).status, 0);
    SyslogCapture log;
    // The lambda runs only if the check fails, and then prints the log and the routing table.
    EXPECT_EQ(UpdateUPnPRouterConf(), 0) << [&] {
        std::string all;
        for (const auto &l : log.lines()) all += l + "\n";
        return all + run({"cat", "/proc/net/route"}).out;
    }();
    // The manual entry stays, and the gateway's entry is added behind it.
    EXPECT_EQ(readFile(router), old + "[192.168.7.1]\nrouter_type=upnp\n");
}

TEST(NetworkSteps, RsyncCharsetDnsKeyAndHeartbeat)
{
    writeFile("/etc/rsyncd.conf", "uid = root\n[backup]\npath = /x\n");
    // The line goes to the end of the file, behind the last section, and the second call must not
    // add another.
    EXPECT_EQ(UpdateAddRsyncCharSetInfo(), 0);
    EXPECT_EQ(UpdateAddRsyncCharSetInfo(), 0);
    EXPECT_EQ(readFile("/etc/rsyncd.conf"), "uid = root\n[backup]\npath = /x\ncharset = utf-8\n");
    // An existing charset line counts whatever its letter case, and is not rewritten.
    writeFile("/etc/rsyncd.conf", "charset = UTF-8\n");
    EXPECT_EQ(UpdateAddRsyncCharSetInfo(), 0);
    EXPECT_EQ(readFile("/etc/rsyncd.conf"), "charset = UTF-8\n");

    // An empty server list has nothing to carry over, so the key is simply dropped.
    writeFile(kInfoConf, "domain_dns=\"\"\nhostname=\"box\"\n");
    EXPECT_EQ(UpdateDomainDNSKey(), 0);
    EXPECT_EQ(readFile(kInfoConf), "hostname=\"box\"\n");
    // A server the set refuses keeps the key: the address is not lost.
    const std::string refused = "domain_dns=\"10.0.0.300\"\nhostname=\"box\"\n";
    writeFile(kInfoConf, refused);
    // 300 is beyond the 255 an IPv4 part can hold, so the address is refused and the file must
    // stay byte for byte the same.
    EXPECT_EQ(UpdateDomainDNSKey(), -1);
    EXPECT_EQ(readFile(kInfoConf), refused);

    writeFile("/etc/ddns.conf", "provider=x\nenable_heartbeat=no\n");
    EXPECT_EQ(UpdateDDNSHeartbeat(), 0);
    // The switch is turned on where it stands, and the provider line is kept.
    EXPECT_EQ(readFile("/etc/ddns.conf"), "provider=x\nenable_heartbeat=yes\n");
}

}  // namespace
