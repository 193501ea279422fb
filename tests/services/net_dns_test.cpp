// The resolver configuration: the static server, the mode and the choice of
// source, the update with the real diff and cp, the reloads and the way back
// from a failed copy.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/file_state.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/lock_holder.h"
#include "testing/support/standins/standin_devices.h"
#include "testing/support/standins/standin_services.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_lock.h"
#include "zelk_net.h"

namespace {

using namespace ylib_testing;

const std::string kResolv = ZELK_NET_RESOLV_CONF;
const std::string kOld = "nameserver\t10.0.0.1\n";


// The number stays the same while the path names the same file and changes when another file is
// renamed over it.
ino_t inodeOf(const std::string &path)
{
    struct stat st{};
    stat(path.c_str(), &st);
    return st.st_ino;
}

std::string dnsMode()
{
    char value[32] = "";
    // A result of zero or less becomes "<absent>", which cannot be confused with a real mode.
    if (YLIBCFileGetKeyValue("/etc/zelkinfo.conf", "dns_mode", value, sizeof value, 0) <= 0)
        return "<absent>";
    return value;
}

class Dns : public testing::Test {
protected:
    void SetUp() override
    {
        ylib_testing::installRcScripts({"S13zelkrelayd.sh", "S09DDNS.sh"});
        writeFile("/etc/zelkinfo.conf", "dns_mode=\"auto\"\n");
        // The file starts with mode 0600 so that a test can see the update change it to 0644.
        writeFile(kResolv, kOld, 0600);
    }
    // As a member, this process is running before SetUp and lasts for the whole test. Its signal
    // list grows over the test; reading it does not empty it.
    ylib_testing::DaemonStandin ddnsd_{{"ddnsd", "/usr/zelk/sbin/ddnsd", "/var/run/ddnsd.pid"}};
};

TEST(DnsAddress, FamiliesOfTheTexts)
{
    struct Row {
        const char *text;
        int family;
    };
    // Only complete addresses count: "1.2.3" is refused although inet_aton would accept it, and so
    // is a trailing space. An IPv4 address mapped into IPv6 belongs to the IPv6 family.
    const Row rows[] = {{"192.168.1.53", AF_INET}, {"fe80::1", AF_INET6}, {"::ffff:1.2.3.4", AF_INET6},
                        {"dns.example.com", 0},    {"1.2.3", 0},          {"", 0},
                        {"192.168.1.53 ", 0}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(ZELKNetAddrFamilyGet(r.text), r.family);
        EXPECT_EQ(checkDNSIp(r.text), r.family != 0 ? 1 : 0);
    }
    EXPECT_EQ(ZELKNetAddrFamilyGet(nullptr), 0);
    EXPECT_EQ(checkDNSIp(nullptr), 0);
}

TEST_F(Dns, AStaticServerBecomesTheWholeResolverFile)
{
    struct Row {
        const char *server;
        int result;
    };
    // The last text begins with a valid address, but its line break would add a second nameserver
    // line to the file.
    const Row rows[] = {{"192.168.1.53", 0}, {"fe80::1", 0}, {"dns.example.com", -1}, {"", -1},
                        {"10.0.0.2\nnameserver 6.6.6.6", -1}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.server);
        // A successful row leaves static mode and a new resolver file behind, so the starting
        // state is restored for each row. Clearing the error code keeps an old one from passing as
        // this row's result.
        writeFile("/etc/zelkinfo.conf", "dns_mode=\"auto\"\n");
        writeFile(kResolv, kOld, 0600);
        ylib_testing::clearRcCalls();
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKNetDnsSet(r.server), r.result);
        if (r.result == 0) {
            EXPECT_EQ(readFile(kResolv), std::string("nameserver\t") + r.server + "\n");
            EXPECT_EQ(dnsMode(), "static");
            struct stat st{};
            stat(kResolv.c_str(), &st);
            // Programs of any user read this file to resolve names, so it must be readable by all.
            // The mask removes the file type bits from st_mode.
            EXPECT_EQ(st.st_mode & 07777, 0644u);
            EXPECT_EQ(ylib_testing::rcRuns(), std::vector<std::string>{"S13zelkrelayd.sh hup"});
        } else {
            EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
            EXPECT_EQ(readFile(kResolv), kOld);
            EXPECT_EQ(dnsMode(), "auto");
            EXPECT_TRUE(ylib_testing::rcRuns().empty());
        }
        // The working files must be gone after success and refusal alike.
        for (const char *left : {ZELK_NET_RESOLV_STATIC, ZELK_NET_RESOLV_STATIC_TMP,
                                 ZELK_NET_RESOLV_UPDATE})
            EXPECT_FALSE(exists(left)) << left;
    }
    EXPECT_EQ(ZELKNetDnsSet(nullptr), -1);
    // Two rows succeed, giving two reloads; the refused servers and the null one add none.
    EXPECT_EQ(ddnsd_.settledSignals(), (std::vector<int>{SIGHUP, SIGHUP}));
    // A later update in static mode has no server waiting: nothing changes.
    writeFile(kResolv, kOld);
    EXPECT_EQ(ZELKNetDnsUpdate(), 0);
    EXPECT_EQ(readFile(kResolv), kOld);
}

TEST_F(Dns, AutoModeFollowsTheRunningClient)
{
    const std::string dhcp = ZELK_NET_RESOLV_DHCP;
    const std::string pppoe = ZELK_NET_RESOLV_PPPOE;
    writeFile(dhcp, "nameserver\t10.0.0.9\n");
    EXPECT_EQ(ZELKNetDnsSourceGet(0), nullptr);
    EXPECT_FALSE(exists(dhcp)) << "a lease file without its client goes";
    // With the lease file gone and no client running, auto mode has no source. That counts as
    // success, and the old resolver file stays.
    EXPECT_EQ(ZELKNetDnsModeSet("auto"), 0);
    EXPECT_EQ(readFile(kResolv), kOld);

    ylib_testing::DaemonStandin dhcpcd({"dhcpcd", "/sbin/dhcpcd", ""});
    // The first lease file was removed above, so it is written again now that its client runs.
    writeFile(dhcp, "nameserver\t10.0.0.9\n");
    EXPECT_EQ(ZELKNetDnsModeSet("auto"), 0);
    EXPECT_EQ(readFile(kResolv), "nameserver\t10.0.0.9\n");
    EXPECT_EQ(ddnsd_.settledSignals(), std::vector<int>{SIGHUP});

    // The same source again: no copy (the file is the same one) and no reload.
    const ino_t before = inodeOf(kResolv);
    EXPECT_EQ(ZELKNetDnsUpdate(), 0);
    EXPECT_EQ(inodeOf(kResolv), before);
    EXPECT_EQ(ddnsd_.settledSignals(), std::vector<int>{SIGHUP});

    // A running PPPoE connection comes first.
    ylib_testing::DaemonStandin connection({"adsl-connect"});
    writeFile("/etc/zelkinfo.conf", "dns_mode=\"auto\"\npppoe_enable=\"yes\"\n");
    writeFile(pppoe, "nameserver\t10.7.7.7\n");
    EXPECT_STREQ(ZELKNetDnsSourceGet(0), ZELK_NET_RESOLV_PPPOE);
    EXPECT_EQ(ZELKNetDnsUpdate(), 0);
    EXPECT_EQ(readFile(kResolv), "nameserver\t10.7.7.7\n");

    // Mode names are matched with their exact case, and a refused mode leaves the stored one
    // alone.
    EXPECT_EQ(ZELKNetDnsModeSet("Static"), -1);
    EXPECT_EQ(ZELKNetDnsModeSet(nullptr), -1);
    EXPECT_EQ(dnsMode(), "auto");
}

TEST_F(Dns, AFailedCopyPutsTheOldFileBack)
{
    ylib_testing::DaemonStandin dhcpcd({"dhcpcd", "/sbin/dhcpcd", ""});
    // A directory in place of the lease file makes the real cp fail, because it does not copy
    // directories without being told to.
    makeDir(ZELK_NET_RESOLV_DHCP);
    YLIBCErrorSetCode(0);
    EXPECT_EQ(ZELKNetDnsUpdate(), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), ZELK_ERR_NET_COPY);
    EXPECT_EQ(readFile(kResolv), kOld);
    EXPECT_FALSE(exists(ZELK_NET_RESOLV_UPDATE));
    EXPECT_TRUE(ddnsd_.settledSignals().empty()) << "no reload after a failure";
}

TEST_F(Dns, ACopyLeftByAnEarlierRunComesBackEvenWithoutTheLock)
{
    ylib_testing::DaemonStandin dhcpcd({"dhcpcd", "/sbin/dhcpcd", ""});
    writeFile(ZELK_NET_RESOLV_DHCP, "nameserver\t10.0.0.9\n");
    // This is the state an interrupted update leaves: a partly written resolver file, with the old
    // contents still in the update copy.
    writeFile(kResolv, "half a copy");
    writeFile(ZELK_NET_RESOLV_UPDATE, kOld);
    // Another holder has the host lock, so the update cannot get it and ends with a timeout. The
    // skipped waits keep the test from sitting through that time.
    ylib_testing::LockHolder holder(YLIB_LOCK_HOST | YLIB_LOCK_SH);
    ASSERT_TRUE(holder.held());
    ylib_testing::TimedWaitsSkipped noWait;
    YLIBCErrorSetCode(0);
    EXPECT_EQ(ZELKNetDnsUpdate(), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_LOCK_TIMEOUT);
    EXPECT_EQ(readFile(kResolv), kOld);
    EXPECT_FALSE(exists(ZELK_NET_RESOLV_UPDATE));
}

} // namespace
