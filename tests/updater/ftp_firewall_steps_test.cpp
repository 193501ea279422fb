// The migration steps of the FTP settings, the blocked-address files and
// the firewall files, run on small fixtures and compared whole.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/file_state.h"
#include "testing/support/fixtures/updater_tests.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "zelk_autoblock.h"

namespace {

using namespace ylib_testing;

TEST(FtpFirewallSteps, PassivePortRangeIsCutTo128Ports)
{
    struct Case {
        std::string info;
        std::string after;
    };
    const Case cases[] = {
        {"ftplowport=\"55536\"\nftphighport=\"55835\"\n",
         "ftplowport=\"55536\"\nftphighport=\"55663\"\n"},
        {"ftplowport=\"1000\"\nftphighport=\"1127\"\n",
         "ftplowport=\"1000\"\nftphighport=\"1127\"\n"},
        {"hostname=\"box\"\n", "hostname=\"box\"\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.info);
        writeFile(kInfoConf, c.info);
        EXPECT_EQ(UpdateFTPPassivePortRange(), 0);
        EXPECT_EQ(readFile(kInfoConf), c.after);
    }
}

TEST(FtpFirewallSteps, WriteOnlySharesBecomeTheThreeDisableKeys)
{
    const std::string conf = "/usr/zelk/etc/smb.conf";
    writeFile(conf, "[global]\n\tworkgroup = WG\n"
                    "[drop]\n\tpath = /volume1/drop\n\tftp write only = yes\n"
                    "[open]\n\tpath = /volume1/open\n\tftp write only = no\n",
              0640, 0, 0);
    EXPECT_EQ(UpdateConvertFTPWriteOnly(), 0);
    const std::string after = "[global]\n\tworkgroup = WG\n"
                              "[drop]\n\tpath = /volume1/drop\n\tftp disable list=yes\n"
                              "\tftp disable modify=yes\n\tftp disable download=yes\n"
                              "[open]\n\tpath = /volume1/open\n";
    EXPECT_EQ(readFile(conf), after);
    struct stat st {};
    ASSERT_EQ(stat(conf.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_FALSE(exists(conf + ".tmp"));
    EXPECT_EQ(UpdateConvertFTPWriteOnly(), 0);
    EXPECT_EQ(readFile(conf), after) << "second run";

    // Samba's own parser still reads the same sections; the three keys are
    // the appliance's own, which it names as unknown.
    const RunResult t = run({"testparm", "-s", conf});
    EXPECT_EQ(t.status, 0) << t.err;
    for (const char *section : {"[drop]", "[open]"})
        EXPECT_NE(t.out.find(section), std::string::npos) << t.out;
    EXPECT_EQ(t.out.find("ftp write only"), std::string::npos);
    for (const char *key : {"ftp disable list", "ftp disable modify", "ftp disable download"})
        EXPECT_NE(t.err.find(key), std::string::npos) << key << "\n" << t.err;

    // No configuration: nothing made.
    removeTree(conf);
    EXPECT_EQ(UpdateConvertFTPWriteOnly(), -1);
    EXPECT_FALSE(exists(conf + ".tmp"));
}

std::string OldRecords(const std::vector<std::pair<uint32_t, const char *>> &rows)
{
    std::string bytes;
    for (const auto &[time, ip] : rows) {
        char rec[8];
        std::memcpy(rec, &time, 4);
        inet_pton(AF_INET, ip, rec + 4);
        bytes.append(rec, 8);
    }
    return bytes;
}

std::string NewRecords(const std::vector<std::pair<uint32_t, const char *>> &rows)
{
    std::string bytes;
    for (const auto &[time, ip] : rows) {
        ZELKAUTOBLOCKREC rec{};
        rec.blockTime = time;
        std::strncpy(rec.szIP, ip, sizeof rec.szIP - 1);
        bytes.append(reinterpret_cast<const char *>(&rec), sizeof rec);
    }
    return bytes;
}

TEST(FtpFirewallSteps, AddressFilesTakeThe44ByteLayoutOnce)
{
    const std::vector<std::pair<uint32_t, const char *>> two = {{1300000000u, "10.0.0.7"},
                                                                {1300000100u, "192.168.5.200"}};
    struct Case {
        const char *name;
        std::string before;  // "-" no file
        std::string after;
    };
    const Case cases[] = {
        {"16 old bytes give 88", OldRecords(two), NewRecords(two)},
        {"a converted file stays", NewRecords(two), NewRecords(two)},
        // Eleven old records are 88 bytes too, but their address fields are
        // no address texts.
        {"88 old bytes are converted",
         OldRecords(std::vector<std::pair<uint32_t, const char *>>(11, {7u, "255.0.99.1"})),
         NewRecords(std::vector<std::pair<uint32_t, const char *>>(11, {7u, "255.0.99.1"}))},
        {"an empty file stays", "", ""},
        {"no file", "-", "-"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *path : {"/etc/zelkIPs.deny", "/tmp/login_fail.list"}) {
            removeTree(path);
            if (c.before != "-")
                writeFile(path, c.before);
        }
        EXPECT_EQ(UpdateIPsdenyforIPv6(), 0);
        for (const char *path : {"/etc/zelkIPs.deny", "/tmp/login_fail.list"}) {
            SCOPED_TRACE(path);
            EXPECT_EQ(exists(path) ? readFile(path) : "-", c.after);
            EXPECT_FALSE(exists(std::string(path) + ".updater"));
        }
    }
    // A leftover of a killed run is replaced, never written through.
    writeFile("/etc/zelkIPs.deny", OldRecords(two));
    ASSERT_EQ(symlink("/etc/passwd", "/etc/zelkIPs.deny.updater"), 0);
    const std::string passwd = readFile("/etc/passwd");
    EXPECT_EQ(UPDTConvertIPListFile("/etc/zelkIPs.deny"), 0);
    EXPECT_EQ(readFile("/etc/zelkIPs.deny"), NewRecords(two));
    EXPECT_EQ(readFile("/etc/passwd"), passwd);
}

TEST(FtpFirewallSteps, FtpBlockedAddressesMoveOnlyWhenAllWereAdded)
{
    writeFile("/etc/hosts.deny", "# blocked\nftpd: 10.9.0.1\nftpd: 10.9.0.2\n");
    writeFile(kInfoConf, "hostname=\"box\"\nftpipautodeny=\"yes\"\n");
    EXPECT_EQ(UpdateConvertFTPBlockIP(), 0);
    EXPECT_EQ(readFile("/etc/hosts.deny"), "# blocked\n");
    const std::string info = readFile(kInfoConf);
    EXPECT_EQ(info.find("ftpipautodeny"), std::string::npos) << info;
    for (const char *key : {"autoblock_attempts=\"5\"", "autoblock_attempt_min=\"10\""})
        EXPECT_NE(info.find(key), std::string::npos) << key << "\n" << info;
    const std::string deny = readFile("/etc/zelkIPs.deny");
    ASSERT_EQ(deny.size(), 2 * sizeof(ZELKAUTOBLOCKREC));
    EXPECT_STREQ(deny.c_str() + 4, "10.9.0.1");
    EXPECT_STREQ(deny.c_str() + 44 + 4, "10.9.0.2");

    // A list that cannot take the addresses (a folder stands at its name)
    // leaves them blocked for FTP.
    writeFile("/etc/hosts.deny", "ftpd: 10.9.0.3\nftpd: 10.9.0.4\n");
    removeTree("/etc/zelkIPs.deny");
    makeDir("/etc/zelkIPs.deny");
    EXPECT_EQ(UpdateConvertFTPBlockIP(), -1);
    EXPECT_EQ(readFile("/etc/hosts.deny"), "ftpd: 10.9.0.3\nftpd: 10.9.0.4\n");
    removeTree("/etc/zelkIPs.deny");

    // Nothing blocked: the switch stays.
    writeFile("/etc/hosts.deny", "# none\n");
    writeFile(kInfoConf, "ftpipautodeny=\"yes\"\n");
    EXPECT_EQ(UpdateConvertFTPBlockIP(), 0);
    EXPECT_EQ(readFile(kInfoConf), "ftpipautodeny=\"yes\"\n");
}

TEST(FtpFirewallSteps, PppoeProfileIsRenamedAndBack)
{
    writeFile("/etc/firewall/pppoe.conf", "[RULE1]\nports=21\n");
    EXPECT_EQ(UpdateFirewallConf(), 0);
    EXPECT_FALSE(exists("/etc/firewall/pppoe.conf"));
    EXPECT_EQ(readFile("/etc/firewall/ppp0.conf"), "[RULE1]\nports=21\n");
    EXPECT_EQ(UpdateRenamePPP0FirewallConf(), 0);
    EXPECT_EQ(readFile("/etc/firewall/pppoe.conf"), "[RULE1]\nports=21\n");
    EXPECT_EQ(UpdateRenamePPP0FirewallConf(), 0);
}

// The extra web ports become firewall services: the old names renamed in
// every firewall file, the switched-off service removed from the rules, and
// an installed service description.
TEST(FtpFirewallSteps, ExtraPortsBecomeServicesOnce)
{
    const auto profiles = [] {
        writeFile("/etc/firewall/eth0.conf",
                  "[RULE1]\nports=SYS:file_deck_extra,smb\n[RULE2]\nports=SYS:surveillance_deck_extra\n"
                  "[RULE3]\nports=SYS:file_deck_https_extra,surveillance_deck_https_extra\n");
        writeFile("/etc/firewall/lan.conf", "[RULE1]\nports=SYS:file_deck_https_extra\n", 0600);
    };
    writeFile(kInfoConf, "hostname=\"box\"\ncustomizedfiledeck=\"no\"\ncfs_httpsport=\"8443\"\n"
                     "css_enable=\"no\"\nSurveillancePort=\"9000\"\n");
    const std::string info = readFile(kInfoConf);
    // A firewall file cannot be brought over: the replacement of the first
    // file renamed, of the second renamed in the same pass, or of the
    // profile the switched-off service is removed from fails; or the
    // description cannot be installed. The step fails with the failure's
    // code, though later calls came after it (the update that ran it is
    // then not done, and runs it again); every key stays, so the next run
    // does it again with the same choices.
    const struct {
        ylib_testing::Fault fault;
        int code;
    } faults[] = {
        {{.call = "rename", .nth = 1, .error = EIO}, YLIB_ERR_RENAME},
        {{.call = "rename", .nth = 3, .error = EIO}, YLIB_ERR_RENAME},
        {{.call = "rename", .nth = 4, .error = EIO}, YLIB_ERR_RENAME},
        {{.call = "write", .device = "/usr/zelk/etc/services.d/zelk_apachesys.sc*", .error = ENOSPC},
         YLIB_ERR_WRITE},
    };
    for (const auto &f : faults) {
        SCOPED_TRACE(f.fault.call + " " + std::to_string(f.fault.nth) + " of " + f.fault.device + " fails");
        profiles();
        YLIBCErrorSetCode(0);
        ylib_testing::addFault(f.fault);
        EXPECT_EQ(UpdateFirewallExtraPorts(), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), f.code);
        EXPECT_GE(ylib_testing::faultCalls(0), f.fault.nth);
        ylib_testing::clearFaults();
        EXPECT_EQ(readFile(kInfoConf), info);
    }
    profiles();
    // What seds stopped before their rename left ("sed" or the file's name,
    // and six letters or digits; the start of a file with a service
    // renamed, or nothing) goes, and so does what a rewrite killed before
    // its rename left beside a profile, cut short (its writer gone): no
    // reader takes it for a profile. Look-alikes stay.
    writeFile("/etc/firewall/sedK0f9Zq", "[RULE1]\nports=SYS:ZELK.QVB.App.FileDeck3.Instance_http,s");
    writeFile("/etc/firewall/eth0.conf.999999.Ab12Cd", "[RULE1]\nports=SYS:file_de", 0600);
    writeFile("/etc/firewall/eth0.confAb12Cd", "", 0600);
    writeFile("/etc/firewall/sedentary", "[RULE1]\nports=21\n");
    writeFile("/etc/firewall/eth0.conf.bak", "[RULE2]\nports=22\n");
    EXPECT_EQ(UpdateFirewallExtraPorts(), 0);
    EXPECT_EQ(run({"/bin/sh", "-c", "ls /etc/firewall"}).out,
              "eth0.conf\neth0.conf.bak\nlan.conf\nsedentary\n");
    EXPECT_EQ(readFile("/etc/firewall/lan.conf"),
              "[RULE1]\nports=SYS:ZELK.QVB.App.FileDeck3.Instance_https\n");
    struct stat st {};
    ASSERT_EQ(stat("/etc/firewall/lan.conf", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const std::string rules =
        "[RULE1]\nports=SYS:ZELK.QVB.App.FileDeck3.Instance_http,smb\n"
        "[RULE3]\nports=SYS:ZELK.QVB.App.FileDeck3.Instance_https,ZELK.QVB.SurveillanceDeck_https\n";
    EXPECT_EQ(readFile("/etc/firewall/eth0.conf"), rules);
    const std::string desc =
        "[ZELK.QVB.App.FileDeck3.Instance_https]\ntitle=\"File Deck (Extra)\"\n"
        "title_key=\"firewall:firewall_service_opt_file_extra\"\ndesc=\"Additional HTTPS port\"\n"
        "desc_key=\"firewall:firewall_service_desc_file_https_extra\"\nport_forward=\"yes\"\n"
        "dst.ports=\"8443/tcp\"\n"
        "[ZELK.QVB.SurveillanceDeck_https]\ntitle=\"Surveillance Deck\"\n"
        "title_key=\"firewall:firewall_service_opt_surveillance_extra\"\n"
        "desc=\"HTTPS (Additional port)\"\n"
        "desc_key=\"firewall:firewall_service_desc_surveillance_https_extra\"\n"
        "port_forward=\"yes\"\ndst.ports=\"9901/tcp\"\n";
    const std::string installed = "/usr/zelk/etc/services.d/zelk_apachesys.sc";
    EXPECT_EQ(readFile(installed), desc);
    EXPECT_EQ(readFile(kInfoConf), "hostname=\"box\"\n");
    EXPECT_EQ(run({"/bin/sh", "-c", "ls /tmp | grep apachesys"}).out, "");

    // Run again: the keys are gone, which reads as "on"; nothing changes.
    EXPECT_EQ(UpdateFirewallExtraPorts(), 0);
    EXPECT_EQ(readFile(installed), desc);
    EXPECT_EQ(readFile("/etc/firewall/eth0.conf"), rules);
}

}  // namespace
