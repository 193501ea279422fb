// The interface list and each interface's configured settings, over veths
// of the test's own network namespace; the stand-in library makes some of
// them bond masters, slaves and VLANs, and the sysfs stand-in bridge ports.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <net/if.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "testing/support/root/fixture.h"
#include "testing/support/root/lock_holder.h"
#include "testing/support/root/net_link.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_devices.h"
#include "testing/support/standins/sys_tree.h"
#include "ylib_error.h"
#include "ylib_lock.h"
#include "zelk_net.h"

namespace {

using namespace ylib_testing;

// Checks the link listing, the per-link look-ups, the configured card settings and the host name
// against links and files that the tests set up themselves. The Links fixture builds one fixed set
// of links, and Cards adds configuration files on top of it, so an expected list or index in a
// test follows from those two set-ups. Calls report through their return value and through a
// shared error code, which outlives a call; tests that check the code therefore set it to 0 first.
// Buffers are often filled with junk beforehand to show what a call writes, clears or leaves
// alone.
std::vector<std::string> names(const YLIBNETIFINFO *list, int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.emplace_back(list[i].szName);
    return out;
}

// Returns void because ASSERT_EQ needs that. A failed command ends only this helper: the failure
// is recorded, but the calling set-up goes on with its next step.
void ipOrFail(const std::vector<std::string> &args)
{
    std::vector<std::string> argv{"/sbin/ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = ylib_testing::run(argv);
    ASSERT_EQ(r.status, 0) << r.err;
}

// One namespace with every kind of link the listing tells apart:
// bond0 over eth0 and eth1, eth0.10 over eth0, eth2.20 over eth2 (a parent
// that is no slave), a monitor interface, a bridge port (eth3), a link that
// is down (eth4) and plain ports eth5 to eth8: ten links up that kind 3
// lists.
class Links : public testing::Test {
protected:
    // The links are created before anything refers to them: the ip command that sets bond0's
    // hardware address fails if the link does not exist. Adding, renaming or dropping a link here
    // shifts the lists, counts and indexes expected by the tests of both fixtures.
    void SetUp() override
    {
        ipOrFail({"link", "set", "lo", "up"});
        addVeth({.name = "bond0", .carrier = true, .address = "192.168.1.10/24"});
        // A fixed hardware address, so that the tests can compare hwaddr with known bytes.
        ipOrFail({"link", "set", "bond0", "address", "02:00:00:00:00:10"});
        for (const char *n : {"eth0", "eth1", "eth0.10", "eth2", "eth2.20", "mon.wlan0", "eth3"})
            addVeth({.name = n});
        addVeth({.name = "eth4", .up = false});
        for (const char *n : {"eth5", "eth6", "eth7", "eth8"})
            addVeth({.name = n});
        ylib_testing::setLinkFlags("bond0", IFF_MASTER);
        ylib_testing::setLinkFlags("eth0", IFF_SLAVE);
        ylib_testing::setLinkFlags("eth1", IFF_SLAVE);
        ylib_testing::setVlanParent("eth0.10", "eth0");
        ylib_testing::setVlanParent("eth2.20", "eth2");
        sys_.addModule("8021q");
        sys_.addBridgePort("eth3");
    }
    // Built before SetUp runs and destroyed after the test, so the module and bridge port entries
    // last for the whole test body.
    ylib_testing::SysTree sys_;
};

TEST_F(Links, EachKindListsItsLinksSortedAndBoundedByTheArray)
{
    // The same kind is asked for twice, once with an array and once with a null one, because the
    // two answers can differ: kind 2 lists seven names but counts eight.
    struct Row {
        int kind, nMax;
        std::vector<std::string> listed;
        int counted; // without an array
    };
    // Kind 1 leaves out the bond and the VLANs but keeps the slaves. Kind 2 leaves out the slaves
    // eth0 and eth1 and lists the bond and the VLANs. Kinds 3 and 7 give the same ten links. The
    // bridge port, the monitor interface, the link that is down and lo appear in no row.
    const Row rows[] = {
        {1, 32, {"eth0", "eth1", "eth2", "eth5", "eth6", "eth7", "eth8"}, 7},
        // eth2 carries a VLAN: the VLAN is listed instead, but a count
        // without an array still has the parent.
        {2, 32, {"bond0", "eth0.10", "eth2.20", "eth5", "eth6", "eth7", "eth8"}, 8},
        {3, 32,
         {"bond0", "eth0", "eth0.10", "eth1", "eth2", "eth2.20", "eth5", "eth6", "eth7", "eth8"},
         10},
        {7, 32,
         {"bond0", "eth0", "eth0.10", "eth1", "eth2", "eth2.20", "eth5", "eth6", "eth7", "eth8"},
         10},
        // The first eight in the kernel's order, sorted among themselves.
        {3, 8, {"bond0", "eth0", "eth0.10", "eth1", "eth2", "eth2.20", "eth5", "eth6"}, 8},
        {3, 0, {}, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE("kind " + std::to_string(r.kind) + " nMax " + std::to_string(r.nMax));
        // Forty zeroed entries are more than the largest nMax of 32, so list[r.counted] stays in
        // range and an empty name there means the entry was not written.
        std::vector<YLIBNETIFINFO> list(40);
        const int n = YLIBNetGetInterfaceInfo(list.data(), r.nMax, r.kind);
        ASSERT_GE(n, 0);
        EXPECT_EQ(names(list.data(), n), r.listed);
        EXPECT_EQ(YLIBNetGetInterfaceInfo(nullptr, r.nMax, r.kind), r.counted);
        // The index is the count taken without an array. For kind 2 that is 8, one further than
        // the end of the seven names listed; for nMax 0 it is the very first entry.
        EXPECT_STREQ(list[r.counted].szName, "") << "nothing written past the accepted entries";
    }
    // Kinds on either side of the accepted 1 to 3 are errors, although 7 is accepted. The code is
    // reset on each round so that the second kind cannot pass on the first one's error.
    for (int kind : {0, 4}) {
        YLIBCErrorSetCode(0);
        EXPECT_EQ(YLIBNetGetInterfaceInfo(nullptr, 8, kind), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    }
    // A negative size is an error, whereas the size 0 in the table above is a valid request that
    // gives 0.
    EXPECT_EQ(YLIBNetGetInterfaceInfo(nullptr, -1, 3), -1);
}

// The array starts out full of 'x', so a field the call does not write can be told from one it
// sets to empty or zero.
TEST_F(Links, AnEntryHoldsWhatTheKernelReportsAndKeepsTheRest)
{
    YLIBNETIFINFO list[8];
    std::memset(list, 'x', sizeof list);
    // Only the last byte of each text is terminated. An address field the call leaves alone is
    // then still a readable string that ends inside its own array.
    for (YLIBNETIFINFO &e : list)
        e.szIP[sizeof e.szIP - 1] = e.szMask[sizeof e.szMask - 1] = '\0';
    const int n = YLIBNetGetInterfaceInfo(list, 8, ZELK_NET_KIND_LINKS);
    ASSERT_EQ(n, 7);
    const YLIBNETIFINFO &bond = list[0];
    ASSERT_STREQ(bond.szName, "bond0");
    EXPECT_STREQ(bond.szIP, "192.168.1.10");
    EXPECT_STREQ(bond.szMask, "255.255.255.0");
    const unsigned char mac[6] = {0x02, 0, 0, 0, 0, 0x10};
    EXPECT_EQ(std::memcmp(bond.hwaddr, mac, 6), 0);
    // The listing gives 2 for this link, while the card record in the Cards tests gives 1 for the
    // same link. The two running fields do not share one scale.
    EXPECT_EQ(bond.running, 2);
    EXPECT_TRUE(bond.flags & IFF_MASTER);
    EXPECT_TRUE(bond.flags & IFF_UP);
    // In the sorted kind 2 order bond0, eth0.10, eth2.20, eth5, index 3 is the first plain port.
    const YLIBNETIFINFO &plain = list[3];
    ASSERT_STREQ(plain.szName, "eth5");
    EXPECT_EQ(plain.running, 0) << "its peer is down";
    EXPECT_EQ(plain.szIP[0], 'x') << "no address: the caller's text stays";

    // Both values are in network byte order, which is what inet_addr returns, so they are compared
    // without conversion.
    unsigned int addr = 0, mask = 0;
    EXPECT_EQ(ZELKNetIfAddrGet("bond0", &addr, &mask), 1);
    EXPECT_EQ(addr, inet_addr("192.168.1.10"));
    EXPECT_EQ(mask, inet_addr("255.255.255.0"));
    EXPECT_EQ(ZELKNetIfAddrGet("eth5", &addr, &mask), 0);
    // A Linux interface name has room for 15 characters and its terminator. A name of 16 must be
    // answered as absent and not be cut to one that might exist.
    EXPECT_EQ(ZELKNetIfAddrGet("bond0123456789ab", &addr, &mask), 0) << "16 characters";
}

TEST_F(Links, KindMatchBondingAndBridgePorts)
{
    struct Row {
        const char *name;
        int kind, match;
    };
    // eth2 matches kind 1 but not kind 2, because eth2.20 sits on it. The four kind 3 rows are a
    // bridge port, a link that is down, a monitor interface and the loopback, each refused for a
    // reason of its own.
    const Row rows[] = {{"eth2", 1, 1}, {"eth2", 2, 0}, {"bond0", 1, 0}, {"bond0", 2, 1},
                        {"eth3", 3, 0}, {"eth4", 3, 0}, {"mon.wlan0", 3, 0}, {"lo", 3, 0}};
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.name) + " kind " + std::to_string(r.kind));
        YLIBCErrorSetCode(0);
        EXPECT_EQ(BlZELKNetIsDevTypeMatch(r.name, r.kind), r.match);
        // A mismatch is reported as an absent link, with the same code whether the link is missing
        // or merely of another kind.
        EXPECT_EQ(YLIBCErrorGetCode(), r.match ? 0 : ZELK_ERR_NET_ABSENT);
    }
    EXPECT_EQ(BlZELKNetIsBridgePort("eth3"), 1);
    EXPECT_EQ(BlZELKNetIsBridgePort("eth2"), 0);
    // A name holding a path is answered with 0, even though its last part names a real bridge
    // port.
    EXPECT_EQ(BlZELKNetIsBridgePort("../eth3"), 0);
    EXPECT_EQ(BlZELKNetIsBonding(), 0) << "more links than bond0";
}

// Builds its own links instead of using the Links fixture, whose additional ports make the answer
// 0. The bond's own slaves do not count against it; eth2, which is neither master nor slave, turns
// the answer from 1 to 0.
TEST(Bonding, OnlyWhenBond0IsTheOnlyLink)
{
    addVeth({.name = "bond0"});
    addVeth({.name = "eth0"});
    addVeth({.name = "eth1"});
    ylib_testing::setLinkFlags("bond0", IFF_MASTER);
    ylib_testing::setLinkFlags("eth0", IFF_SLAVE);
    ylib_testing::setLinkFlags("eth1", IFF_SLAVE);
    EXPECT_EQ(BlZELKNetIsBonding(), 1);
    addVeth({.name = "eth2"});
    EXPECT_EQ(BlZELKNetIsBonding(), 0);
}

// Every veth brings a peer, so 80 links exist. The peers are named mon.* and are never set up,
// which keeps them out of the list and leaves 40.
TEST(InterfaceList, MoreLinksThanTheOldTablesAreAllRead)
{
    std::string batch;
    for (int i = 0; i < 40; ++i) {
        // Starting at 100 gives every name three digits, so text order equals numeric order and
        // entry 39 is p139.
        const std::string n = "p" + std::to_string(100 + i);
        batch += "link add " + n + " type veth peer name mon." + n + "\n";
        batch += "link set " + n + " up\n";
    }
    // All 80 commands go to one ip process through its standard input, which saves starting a
    // process for each.
    const auto r = ylib_testing::run({"/sbin/ip", "-batch", "-"}, batch);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<YLIBNETIFINFO> list(64);
    EXPECT_EQ(YLIBNetGetInterfaceInfo(list.data(), 64, 3), 40);
    EXPECT_STREQ(list[39].szName, "p139");
    EXPECT_EQ(YLIBNetGetInterfaceInfo(nullptr, 64, 3), 40);
    EXPECT_EQ(YLIBNetGetInterfaceInfo(list.data(), 3, 3), 3);
}

// The order is not kept: removing eth1 from eth0, eth1, eth2, eth3 puts eth3 in place 1 and lowers
// the count to 3. eth9 is not in the list, and that is no error.
TEST(InterfaceList, RemovingNamesMovesTheLastEntryIntoTheHole)
{
    YLIBNETIFINFO list[4] = {};
    for (int i = 0; i < 4; ++i)
        std::snprintf(list[i].szName, sizeof list[i].szName, "eth%d", i);
    const char gone[2][16] = {"eth1", "eth9"};
    int count = 4;
    EXPECT_EQ(YLIBNetIfListRemove(list, &count, gone, 2), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(names(list, count), (std::vector<std::string>{"eth0", "eth3", "eth2"}));
    // Four names to remove are more than the three entries left, which is refused.
    EXPECT_EQ(YLIBNetIfListRemove(list, &count, gone, 4), -1);
    EXPECT_EQ(YLIBNetIfListRemove(list, nullptr, gone, 1), -1);
}

// Adds the settings of three links: bond0 has a static address, eth5 uses DHCP and has a lease
// file, and eth6 uses DHCP without one. This SetUp hides the base class's, so it has to call that
// one itself.
class Cards : public Links {
protected:
    void SetUp() override
    {
        Links::SetUp();
        writeFile("/etc/sysconfig/network-scripts/ifcfg-bond0",
                  "DEVICE=bond0\nBOOTPROTO=static\nIPADDR=192.168.1.10\nNETMASK=255.255.255.0\n");
        writeFile("/etc/sysconfig/network-scripts/ifcfg-eth5", "DEVICE=eth5\nBOOTPROTO=dhcp\n");
        writeFile("/etc/dhcpc/dhcpcd-eth5.info", "IPADDR=10.0.0.5\nNETMASK=255.0.0.0\n");
        writeFile("/etc/sysconfig/network-scripts/ifcfg-eth6", "DEVICE=eth6\nBOOTPROTO=dhcp\n");
        ylib_testing::skipPauses();
    }
};

TEST_F(Cards, ByIndexAndByConfiguredAddress)
{
    ZELKNETINFO info;
    std::memset(&info, 'x', sizeof info);
    ASSERT_EQ(ZELKNetGetCard1(0, nullptr, &info), 1);
    EXPECT_STREQ(info.szName, "bond0");
    EXPECT_EQ(info.bootProto, ZELK_NET_BOOTPROTO_STATIC);
    EXPECT_EQ(info.running, 1);
    EXPECT_STREQ(info.szIP, "192.168.1.10");
    EXPECT_STREQ(info.szMask, "255.255.255.0");
    const unsigned char mac[6] = {0x02, 0, 0, 0, 0, 0x10};
    EXPECT_EQ(std::memcmp(info.hwaddr, mac, 6), 0);

    // Index 0 is bond0, yet eth5 comes back: a given address selects the card. The address stands
    // only in the lease file, since ifcfg-eth5 has no IPADDR line.
    ASSERT_EQ(ZELKNetGetCard1(0, "10.0.0.5", &info), 1);
    EXPECT_STREQ(info.szName, "eth5");
    EXPECT_EQ(info.bootProto, ZELK_NET_BOOTPROTO_DHCP);
    EXPECT_EQ(info.running, 0);
    EXPECT_STREQ(info.szIP, "10.0.0.5");
    EXPECT_STREQ(info.szMask, "255.0.0.0");

    struct Row {
        int index;
        const char *ip;
        int result, code; // code -1: whatever the look-ups left
    };
    // Valid indexes here are 0 to 6. Index 7 is one past the end and gives 0 without an error,
    // while 40 and -1 are refused as bad parameters.
    const Row rows[] = {
        {40, nullptr, -1, YLIB_ERR_BAD_PARAM},
        {-1, nullptr, -1, YLIB_ERR_BAD_PARAM},
        {7, nullptr, 0, 0},     // seven links
        {0, "10.9.9.9", 0, -1},  // nobody's address
        {7, "10.0.0.5", 0, -1},  // the index still has to fit the list
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.index) + " " + (r.ip ? r.ip : "-"));
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKNetGetCard1(r.index, r.ip, &info), r.result);
        if (r.code >= 0) {
            EXPECT_EQ(YLIBCErrorGetCode(), r.code);
        }
    }
    EXPECT_EQ(ZELKNetGetCard1(0, nullptr, nullptr), -1);
}

TEST_F(Cards, ALeaseStillMissingIsWaitedForThenFails)
{
    // Drops what the set-up may have recorded, so that the pauses counted below belong to this one
    // call.
    ylib_testing::clearTrace();
    ZELKNETINFO info{};
    // Sorted kind-2 list: bond0 eth0.10 eth2.20 eth5 eth6 ...
    EXPECT_EQ(ZELKNetGetCard1(4, nullptr, &info), -1);
    // The name is filled in although the call fails, so a caller can still tell which link has no
    // lease.
    EXPECT_STREQ(info.szName, "eth6");
    int pauses = 0;
    for (const auto &e : ylib_testing::trace())
        pauses += e.call == "sleep";
    EXPECT_EQ(pauses, 3);
}

TEST_F(Cards, ABusyHostLockIsReported)
{
    // The exclusive lock is held until the end of the test, so it covers both the card look-up and
    // the host name look-up; each of them reports the timeout.
    ylib_testing::LockHolder holder(YLIB_LOCK_HOST | YLIB_LOCK_EX);
    ASSERT_TRUE(holder.held());
    ylib_testing::TimedWaitsSkipped noWait;
    ZELKNETINFO info{};
    YLIBCErrorSetCode(0);
    EXPECT_EQ(ZELKNetGetCard1(0, nullptr, &info), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_LOCK_TIMEOUT);
    char host[64];
    YLIBCErrorSetCode(0);
    EXPECT_EQ(ZELKLnxGetHostname(host), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_LOCK_TIMEOUT);
}

TEST_F(Cards, ConfiguredAddressAndProtocol)
{
    char ip[20] = "junk";
    EXPECT_EQ(ZELKLnxGetIP("bond0", ip, sizeof ip), 1);
    EXPECT_STREQ(ip, "192.168.1.10");
    EXPECT_EQ(ZELKLnxGetIP("eth5", ip, sizeof ip), 1);
    EXPECT_STREQ(ip, "10.0.0.5") << "from the lease";
    // The buffer still holds eth5's address from the call before. Fresh junk shows that the next
    // call clears it even when it finds nothing.
    std::strcpy(ip, "junk");
    EXPECT_EQ(ZELKLnxGetIP("eth0", ip, sizeof ip), 0) << "a slave is no kind-2 link";
    EXPECT_STREQ(ip, "");
    std::strcpy(ip, "junk");
    EXPECT_EQ(ZELKLnxGetIP("eth6", ip, sizeof ip), -1) << "no lease";
    EXPECT_STREQ(ip, "");
    // None of these can serve as a link name in a file path. Each is refused as a bad parameter,
    // not answered with 0 like an unknown link.
    for (const char *bad : {"", "../x", "a b", ".."}) {
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKLnxGetIP(bad, ip, sizeof ip), -1) << bad;
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    }
    EXPECT_EQ(ZELKLnxGetIP("bond0", ip, 0), -1);

    EXPECT_EQ(BlZELKLnxIsDHCP("eth5"), 1);
    EXPECT_EQ(BlZELKLnxIsDHCP("bond0"), 0);
    // A file without the key reads as static and says so from now on.
    const std::string eth7 = "/etc/sysconfig/network-scripts/ifcfg-eth7";
    writeFile(eth7, "DEVICE=eth7\nIPADDR=10.1.1.7\n");
    EXPECT_EQ(BlZELKLnxIsDHCP("eth7"), 0);
    EXPECT_EQ(readFile(eth7), "DEVICE=eth7\nIPADDR=10.1.1.7\nBOOTPROTO=static\n");
    YLIBCErrorSetCode(0);
    // The answer 0 is also what a static link gives, so only the error code shows the refusal. As
    // this query can write to the file it reads, the test also checks that no file appeared.
    EXPECT_EQ(BlZELKLnxIsDHCP("../../../etc/x"), 0);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    EXPECT_NE(access("/etc/x", F_OK), 0);
}

// The buffer of 64 bytes holds a label of 63 characters and its terminator. One character more is
// an error and is not cut, while a name that starts with a dot gives an empty text and 0.
TEST(HostName, UpToTheFirstDot)
{
    struct Row {
        std::string set, got;
        int result;
    };
    const std::string long63(63, 'n');
    const Row rows[] = {
        {"nas.example.com", "nas", 1},
        {long63, long63, 1},
        {long63 + "n", "", -1},
        {".lan", "", 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.set);
        ASSERT_EQ(sethostname(r.set.c_str(), r.set.size()), 0);
        char buf[64];
        std::strcpy(buf, "junk");
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKLnxGetHostname(buf), r.result);
        // After a failure only the error code is checked; the buffer's content is left open.
        if (r.result >= 0) {
            EXPECT_EQ(std::string(buf), r.got);
        } else {
            EXPECT_EQ(YLIBCErrorGetCode(), ZELK_ERR_NET_HOSTNAME);
        }
    }
    EXPECT_EQ(ZELKLnxGetHostname(nullptr), -1);
}

} // namespace
