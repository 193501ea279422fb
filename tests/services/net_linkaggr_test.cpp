// Bonds: the state read from the bonding driver's files (served by the sysfs
// stand-in and the stand-in library), and creating, changing and removing a
// bond through the ports' files, the recording network script and a "net"
// plug-in that dumps its environment.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/file_state.h"
#include "testing/support/compare/log_lines.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/net_link.h"
#include "testing/support/standins/sys_tree.h"
#include "ylib_error.h"
#include "zelk_net.h"
#include "zelk_net_linkaggr.h"

namespace {

using namespace ylib_testing;
using Strings = std::vector<std::string>;
using Env = std::map<std::string, std::string>;

// Drives bond requests from start to end and compares what they leave behind: the ports' files
// byte for byte, the stop and start calls of the network script, and the variables handed to the
// plug-ins. A test builds a request, passes it to ZELKNetLinkAggrSet and reads the results back.
// Nothing here makes a real bond, so a test that changes or removes one must call bondRuns after
// creating it, to make the driver's state visible to the next request. Other tests cover refused
// requests, reading the driver's state, and the sorted slave list that the requests are built on.
const std::string kDir = "/etc/sysconfig/network-scripts/";
// The two ports differ on purpose: eth0 has a static address that a bond can take over, eth1 uses
// DHCP. The order of the lines matters, since whole files are compared.
const std::string kEth0 = "DEVICE=eth0\nBOOTPROTO=static\nIPADDR=192.168.1.10\n"
                          "NETMASK=255.255.255.0\nONBOOT=yes\n";
const std::string kEth1 = "DEVICE=eth1\nBOOTPROTO=dhcp\nONBOOT=yes\n";

// Adds the slaves through the library's own function, which keeps them sorted, so {"eth1", "eth0"}
// and {"eth0", "eth1"} give the same request. That function takes names such as "a b" and "..",
// which lets the tests build requests that only ZELKNetLinkAggrSet refuses.
ZELKNETLINKAGGR request(const char *bond, int mode, const Strings &slaves)
{
    ZELKNETLINKAGGR a{};
    std::snprintf(a.szName, sizeof a.szName, "%s", bond);
    a.mode = mode;
    for (const std::string &s : slaves)
        EXPECT_EQ(ZELKNetLinkAggrOptSlaveAdd(&a, s.c_str()), 0) << s;
    return a;
}


// The plug-in's own variables, less what every shell has.
Env pluginArgs(const std::string &action)
{
    Env env = ylib_testing::netPluginEnv(action);
    for (const char *shell : {"PATH", "SHLVL", "_", "PWD", "OLDPWD"})
        env.erase(shell);
    return env;
}

// Each test starts with two unbonded ports, a plug-in that records its environment, and a fresh
// recorder for the network script.
class Bonds : public testing::Test {
protected:
    void SetUp() override
    {
        writeFile(kDir + "ifcfg-eth0", kEth0);
        writeFile(kDir + "ifcfg-eth1", kEth1);
        ylib_testing::installNetPlugin();
    }
    // What the driver shows once the network restarted with bond0.
    void bondRuns(const char *modeLine)
    {
        sys_.addBond("bond0", "eth0 eth1", modeLine);
    }
    // Gives the arguments of each recorded script call, oldest first. A request that is carried
    // out makes two calls, a stop and a start, so sizes of 2 and 4 stand for one and two such
    // requests.
    std::vector<Strings> networkRuns() const
    {
        std::vector<Strings> runs;
        for (const auto &c : rc_.calls())
            runs.push_back(c.args);
        return runs;
    }
    ylib_testing::SysTree sys_;
    ylib_testing::StandinProgram rc_ = ylib_testing::rcNetworkStandin();
};

// The address is the one from eth0's file. eth0 is the first port after sorting, and it is also
// named as the primary.
const std::string kBond0Mode3 =
    "DEVICE=bond0\nBOOTPROTO=static\nIPADDR=192.168.1.10\nNETMASK=255.255.255.0\nONBOOT=yes\n"
    "USERCTL=no\n"
    "BONDING_OPTS=\"mode=active-backup use_carrier=0 miimon=100 updelay=100 primary=eth0\"\n";

// Keys a rewrite adds come after the file's own lines, in the order of the
// writer's hash.
TEST_F(Bonds, CreatingWritesEveryFileRestartsTheNetworkAndTellsThePlugins)
{
    // The slaves are given in reverse. The expected primary, the script arguments and the plug-in
    // variables still start with eth0, because the request sorts them.
    ZELKNETLINKAGGR a = request("bond0", ZELK_NET_LINKAGGR_ACTIVE_BACKUP, {"eth1", "eth0"});
    ASSERT_EQ(ZELKNetLinkAggrSet(&a), 0);
    EXPECT_EQ(readFile(kDir + "ifcfg-bond0"), kBond0Mode3);
    // The port loses its IPADDR and NETMASK lines, which now stand in the bond's file, and its
    // BOOTPROTO changes to none in place.
    EXPECT_EQ(readFile(kDir + "ifcfg-eth0"),
              "DEVICE=eth0\nBOOTPROTO=none\nONBOOT=yes\nUSERCTL=no\nSLAVE=yes\nMASTER=bond0\n");
    EXPECT_EQ(readFile(kDir + "ifcfg-eth1"),
              "DEVICE=eth1\nBOOTPROTO=none\nONBOOT=yes\nUSERCTL=no\nSLAVE=yes\nMASTER=bond0\n");
    // Copies with this suffix serve to undo a failed request, so none may remain after a
    // successful one.
    for (const char *saved : {"ifcfg-eth0.saved", "ifcfg-eth1.saved"})
        EXPECT_FALSE(exists(kDir + saved)) << saved;
    EXPECT_EQ(networkRuns(), (std::vector<Strings>{{"stop", "bond0", "eth0", "eth1"},
                                                   {"start", "bond0", "eth0", "eth1"}}));
    // The ORIGIN names are the links before the change and the others are the links after it: two
    // ports become one bond. The same set, RESULT included, is expected before and after the
    // change.
    const Env created = {{"ORIGIN_IFNAME_NUM", "2"}, {"ORIGIN_IFNAME_1", "eth0"},
                         {"ORIGIN_IFNAME_2", "eth1"}, {"IFNAME_NUM", "1"},
                         {"IFNAME_1", "bond0"},       {"RESULT", "0"}};
    EXPECT_EQ(pluginArgs("pre"), created);
    EXPECT_EQ(pluginArgs("post"), created);
}

TEST_F(Bonds, ChangingRewritesWithoutPluginsAndAnEqualRequestDoesNothing)
{
    ZELKNETLINKAGGR a = request("bond0", ZELK_NET_LINKAGGR_ACTIVE_BACKUP, {"eth0", "eth1"});
    ASSERT_EQ(ZELKNetLinkAggrSet(&a), 0);
    // From here on the driver shows bond0 with both ports, which turns the following requests into
    // changes of an existing bond.
    bondRuns("active-backup 1");
    // Removes what the creation left behind, so that an empty result at the end proves the
    // plug-ins were not run by the change.
    ylib_testing::removeTree("/tmp/net-plugin.pre");
    ylib_testing::removeTree("/tmp/net-plugin.post");

    ZELKNETLINKAGGR same = request("bond0", ZELK_NET_LINKAGGR_ACTIVE_BACKUP, {"eth1", "eth0"});
    EXPECT_EQ(ZELKNetLinkAggrSet(&same), 0);
    // The two calls are the stop and start of the creation; the equal request added none.
    EXPECT_EQ(networkRuns().size(), 2u) << "nothing restarted";

    ZELKNETLINKAGGR lacp = request("bond0", ZELK_NET_LINKAGGR_8023AD, {"eth0", "eth1"});
    ASSERT_EQ(ZELKNetLinkAggrSet(&lacp), 0);
    // The address lines survive the change of mode, although eth0's file no longer has them to
    // copy from. Only the options line is replaced: primary goes and lacp_rate comes.
    EXPECT_EQ(readFile(kDir + "ifcfg-bond0"),
              "DEVICE=bond0\nBOOTPROTO=static\nIPADDR=192.168.1.10\nNETMASK=255.255.255.0\n"
              "ONBOOT=yes\nUSERCTL=no\n"
              "BONDING_OPTS=\"mode=4 use_carrier=0 miimon=100 updelay=100 lacp_rate=fast\"\n");
    EXPECT_EQ(readFile(kDir + "ifcfg-eth1"),
              "DEVICE=eth1\nBOOTPROTO=none\nONBOOT=yes\nUSERCTL=no\nSLAVE=yes\nMASTER=bond0\n");
    EXPECT_EQ(networkRuns().size(), 4u);
    EXPECT_TRUE(pluginArgs("pre").empty()) << "the names stay: no plug-ins";
}

// Removal is a request with mode NONE and no slaves. The ports are found from the bond itself,
// which is why bondRuns comes first and why the last script call still names eth0 and eth1.
TEST_F(Bonds, RemovingGivesTheFirstPortTheBondsAddress)
{
    ZELKNETLINKAGGR a = request("bond0", ZELK_NET_LINKAGGR_ACTIVE_BACKUP, {"eth0", "eth1"});
    ASSERT_EQ(ZELKNetLinkAggrSet(&a), 0);
    bondRuns("active-backup 1");
    ZELKNETLINKAGGR none = request("bond0", ZELK_NET_LINKAGGR_NONE, {});
    ASSERT_EQ(ZELKNetLinkAggrSet(&none), 0);
    EXPECT_FALSE(exists(kDir + "ifcfg-bond0"));
    // The creation took the address lines out of this file, so they come back from the bond. The
    // result is the same text as before the bond was made.
    EXPECT_EQ(readFile(kDir + "ifcfg-eth0"),
              "DEVICE=eth0\nBOOTPROTO=static\nIPADDR=192.168.1.10\nNETMASK=255.255.255.0\n"
              "ONBOOT=yes\n");
    // Only the first port gets the address. The second one goes from BOOTPROTO=none to dhcp, and
    // its SLAVE, MASTER and USERCTL lines are gone.
    EXPECT_EQ(readFile(kDir + "ifcfg-eth1"), "DEVICE=eth1\nBOOTPROTO=dhcp\nONBOOT=yes\n");
    EXPECT_EQ(networkRuns().back(), (Strings{"start", "bond0", "eth0", "eth1"}));
    // The mirror image of a creation: one original name, the bond, becomes two port names.
    const Env removed = {{"ORIGIN_IFNAME_NUM", "1"}, {"ORIGIN_IFNAME_1", "bond0"},
                         {"IFNAME_NUM", "2"},        {"IFNAME_1", "eth0"},
                         {"IFNAME_2", "eth1"},       {"RESULT", "0"}};
    EXPECT_EQ(pluginArgs("post"), removed);
}

TEST_F(Bonds, ASlaveFileThatCannotBeRewrittenUndoesEveryFile)
{
    // eth1's file cannot be rewritten; eth2, never reached, has a copy an
    // older run left, which is no undo of this one.
    ylib_testing::removeTree(kDir + "ifcfg-eth1");
    // A directory in place of the file makes the write fail even for root, whom permission bits
    // would not stop.
    makeDir(kDir + "ifcfg-eth1");
    const std::string eth2 = "DEVICE=eth2\nBOOTPROTO=static\nIPADDR=10.0.0.2\n";
    writeFile(kDir + "ifcfg-eth2", eth2);
    // If the undo simply restored every copy it finds, eth2 would end up as a port of bond9. Only
    // files that this request has saved may be put back.
    writeFile(kDir + "ifcfg-eth2.saved", "DEVICE=eth2\nBOOTPROTO=none\nMASTER=bond9\n");
    ZELKNETLINKAGGR a = request("bond0", ZELK_NET_LINKAGGR_ALB, {"eth0", "eth1", "eth2"});
    EXPECT_EQ(ZELKNetLinkAggrSet(&a), -1);
    // eth0 comes before eth1 in the sorted order, so it had already been rewritten when the
    // failure came and has to be restored to its old text.
    EXPECT_EQ(readFile(kDir + "ifcfg-eth0"), kEth0);
    EXPECT_EQ(readFile(kDir + "ifcfg-eth2"), eth2);
    EXPECT_FALSE(exists(kDir + "ifcfg-eth0.saved"));
    EXPECT_FALSE(exists(kDir + "ifcfg-bond0"));
    EXPECT_EQ(networkRuns().size(), 2u) << "the network starts again in any case";
    // The plug-ins are told about the failed attempt as well, and RESULT carries the failure.
    EXPECT_EQ(pluginArgs("post")["RESULT"], "-1");
}

// The plug-ins report through the log only: a bond made or removed leaves
// the same error state whether no plug-in, a working one or a failing one
// was told.
TEST_F(Bonds, ThePluginsLeaveTheCallersErrorState)
{
    struct State {
        int code;
        std::string file;
        int line;
        bool operator==(const State &) const = default;
    };
    // Copies the file name into a string, so that a stored state does not depend on the library's
    // pointer after later calls. A null name becomes an empty text.
    const auto now = [] {
        const char *file = YLIBCErrorGetFile();
        return State{YLIBCErrorGetCode(), file != nullptr ? file : "", YLIBCErrorGetLine()};
    };
    const std::string plugin = "/usr/libexec/net/ifname_change/dump";
    std::vector<State> seen;
    // The round without a plug-in comes first, because its two states are the reference for the
    // other rounds.
    for (const char *kind : {"none", "working", "failing"}) {
        SCOPED_TRACE(kind);
        // SetUp has already installed the working plug-in, so the first round must remove it. The
        // failing one still answers the version query with success and exits with 3 only when it
        // is run for an event.
        if (std::string(kind) == "none")
            ylib_testing::removeTree(plugin);
        else if (std::string(kind) == "failing")
            writeFile(plugin,
                      "#!/bin/sh\nif [ \"$1\" = --sdk-mod-ver ]; then echo 1.0; exit 0; fi\n"
                      "exit 3\n",
                      0755);
        else
            ylib_testing::installNetPlugin();
        ZELKNETLINKAGGR a = request("bond0", ZELK_NET_LINKAGGR_ACTIVE_BACKUP, {"eth0", "eth1"});
        // A recognisable state set by the caller. It is set again before the removal, so that each
        // result depends on one call alone.
        YLIBCErrorSet(0x1234, "caller.cpp", 77);
        ASSERT_EQ(ZELKNetLinkAggrSet(&a), 0);
        seen.push_back(now());
        bondRuns("active-backup 1");
        ZELKNETLINKAGGR none = request("bond0", ZELK_NET_LINKAGGR_NONE, {});
        YLIBCErrorSet(0x1234, "caller.cpp", 77);
        ASSERT_EQ(ZELKNetLinkAggrSet(&none), 0);
        seen.push_back(now());
        // Takes the bond out of the driver's state again. Otherwise the next round would find a
        // running bond equal to its request and do nothing.
        ylib_testing::removeTree("/sys/class/net/bond0");
    }
    ASSERT_EQ(seen.size(), 6u);
    // Each round stores two states, creation at even and removal at odd places. Entry 4, the
    // creation with the failing plug-in, is therefore compared with entry 0, and entry 5 with
    // entry 1.
    for (size_t i = 2; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].code, seen[i % 2].code) << i;
        EXPECT_EQ(seen[i].file, seen[i % 2].file) << i;
        EXPECT_EQ(seen[i].line, seen[i % 2].line) << i;
    }
}

TEST_F(Bonds, InvalidRequestsRunNothing)
{
    // The first rows have too few ports for their mode and two unknown modes. The 4 is refused
    // because requests use their own numbers, although the options line writes mode=4 for 802.3ad.
    // The remaining rows have unusable names, the last one a bond that is its own slave.
    ZELKNETLINKAGGR rows[] = {
        request("bond0", ZELK_NET_LINKAGGR_8023AD, {"eth0"}),
        request("bond0", 4, {"eth0", "eth1"}),
        request("bond0", -1, {"eth0", "eth1"}),
        request("../x", ZELK_NET_LINKAGGR_ALB, {"eth0", "eth1"}),
        request("", ZELK_NET_LINKAGGR_ALB, {"eth0", "eth1"}),
        request("bond0", ZELK_NET_LINKAGGR_ALB, {"eth0", "a b"}),
        request("bond0", ZELK_NET_LINKAGGR_ALB, {"eth0", ".."}),
        request("bond0", ZELK_NET_LINKAGGR_ALB, {"eth0", "bond0"}),
    };
    ZELKNETLINKAGGR twice = request("bond0", ZELK_NET_LINKAGGR_ALB, {"eth0", "eth1"});
    // Written into the record directly, since the add function would refuse the duplicate.
    std::strcpy(twice.szSlave[1], "eth0");
    ZELKNETLINKAGGR tooMany = request("bond0", ZELK_NET_LINKAGGR_ALB, {"eth0", "eth1"});
    // One more than the 32 slaves a record can hold. The count must be refused before it is used
    // to walk the array.
    tooMany.nSlave = 33;
    for (ZELKNETLINKAGGR *a : {&rows[0], &rows[1], &rows[2], &rows[3], &rows[4], &rows[5],
                               &rows[6], &rows[7], &twice, &tooMany}) {
        SCOPED_TRACE(std::string(a->szName) + " mode " + std::to_string(a->mode));
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKNetLinkAggrSet(a), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    }
    EXPECT_EQ(ZELKNetLinkAggrSet(nullptr), -1);
    ZELKNETLINKAGGR none = request("bond0", ZELK_NET_LINKAGGR_NONE, {});
    EXPECT_EQ(ZELKNetLinkAggrSet(&none), 0) << "no bond to remove";
    // Covers all the requests above at once: no script call, no plug-in run and no file touched,
    // not even for the removal that succeeds.
    EXPECT_TRUE(networkRuns().empty());
    EXPECT_TRUE(pluginArgs("pre").empty());
    EXPECT_EQ(readFile(kDir + "ifcfg-eth0"), kEth0);
    EXPECT_EQ(readFile(kDir + "ifcfg-eth1"), kEth1);
    EXPECT_FALSE(exists(kDir + "ifcfg-bond0"));
}

TEST_F(Bonds, TheDriversStateWithItsPartner)
{
    ylib_testing::SyslogCapture log;
    // The ports are separated by a tab, end with a newline and come in reverse, yet the record
    // must list them separately and sorted.
    sys_.addBond("bond0", "eth1\teth0\n", "802.3ad 4");
    struct Row {
        std::string status;
        int noPartner;
    };
    // One partner address that is not all zeros is enough, as the second row shows. A missing
    // address counts as no partner.
    const Row rows[] = {
        {"Bonding Mode: IEEE 802.3ad\n\tPartner Mac Address: 00:00:00:00:00:00\n", 1},
        {"\tPartner Mac Address: 00:11:22:33:44:55\n\tPartner Mac Address: 00:00:00:00:00:00\n", 0},
        {"\tPartner Mac Address: \n", 1},
        {"Partner Mac Address: 00:11:22:33:44:55\n", 1}, // not the driver's indented line
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.status);
        ylib_testing::setBondingStatus("bond0", r.status);
        ZELKNETLINKAGGR a;
        std::memset(&a, 'x', sizeof a);
        ASSERT_EQ(ZELKNetLinkAggrGet("bond0", &a), 0);
        EXPECT_STREQ(a.szName, "bond0");
        EXPECT_EQ(a.mode, ZELK_NET_LINKAGGR_8023AD);
        EXPECT_EQ(a.blNoPartner, r.noPartner);
        ASSERT_EQ(a.nSlave, 2);
        EXPECT_STREQ(a.szSlave[0], "eth0");
        EXPECT_STREQ(a.szSlave[1], "eth1");
        EXPECT_STREQ(a.szSlave[2], "") << "the record is cleared first";
    }
    ZELKNETLINKAGGR a;
    // An unsupported mode also reads as NONE, but the slaves are still listed. That sets it apart
    // from bond7 below, which does not exist and has no slaves; both calls return 0.
    sys_.addBond("bond1", "eth2 eth3", "balance-rr 0");
    ASSERT_EQ(ZELKNetLinkAggrGet("bond1", &a), 0);
    EXPECT_EQ(a.mode, ZELK_NET_LINKAGGR_NONE);
    EXPECT_EQ(a.nSlave, 2);
    EXPECT_TRUE(log.waitFor("Non-supported bonding mode [balance-rr 0]"));
    ASSERT_EQ(ZELKNetLinkAggrGet("bond7", &a), 0) << "no such bond";
    EXPECT_EQ(a.mode, ZELK_NET_LINKAGGR_NONE);
    EXPECT_EQ(a.nSlave, 0);
    EXPECT_EQ(ZELKNetLinkAggrGet("../bond0", &a), -1);
    YLIBCErrorSetCode(0);
    EXPECT_EQ(BlZELKNetLinkAggrHasPartner(&a), 0) << "no status file for bond7";
    EXPECT_EQ(YLIBCErrorGetCode(), ZELK_ERR_NET_ABSENT);
}

// Follows one record from empty to full. The cut name sorts before "eth0", which moves eth1 from
// place 1 to place 2, where the search finds it.
TEST(BondSlaves, SortedDistinctAndBounded)
{
    ZELKNETLINKAGGR a{};
    EXPECT_EQ(ZELKNetLinkAggrOptSlaveAdd(&a, "eth1"), 0);
    EXPECT_EQ(ZELKNetLinkAggrOptSlaveAdd(&a, "eth0"), 0);
    EXPECT_STREQ(a.szSlave[0], "eth0");
    EXPECT_STREQ(a.szSlave[1], "eth1");
    EXPECT_EQ(ZELKNetLinkAggrOptSlaveAdd(&a, "eth1"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), ZELK_ERR_LINKAGGR_DUPLICATE);
    EXPECT_EQ(ZELKNetLinkAggrOptSlaveAdd(&a, "a-very-long-port-name"), 0);
    EXPECT_STREQ(a.szSlave[0], "a-very-long-por") << "cut to 15 characters";
    EXPECT_EQ(ZELKNetLinkAggrOptSlaveFind(&a, "eth1"), 2);
    EXPECT_EQ(ZELKNetLinkAggrOptSlaveFind(&a, "eth9"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), ZELK_ERR_NET_ABSENT);
    // Three names are present, and the loop adds p3 to p31, which are 29 more. That makes 32, so
    // the next one is refused as full.
    for (int i = 3; i < 32; ++i)
        ASSERT_EQ(ZELKNetLinkAggrOptSlaveAdd(&a, ("p" + std::to_string(i)).c_str()), 0);
    EXPECT_EQ(ZELKNetLinkAggrOptSlaveAdd(&a, "p99"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), ZELK_ERR_LINKAGGR_FULL);
    // Strictly less for each pair of neighbours proves sorted and distinct at once. The order is
    // by text, so p10 comes before p3.
    for (int i = 1; i < a.nSlave; ++i)
        EXPECT_LT(std::strcmp(a.szSlave[i - 1], a.szSlave[i]), 0);
    EXPECT_STREQ(a.szSlave[ZELKNetLinkAggrOptSlaveFind(&a, "p17")], "p17");
    EXPECT_EQ(ZELKNetLinkAggrOptSlaveAdd(nullptr, "x"), -1);
}

} // namespace
