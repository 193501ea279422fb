// Whole configuration upgrades of an old firmware's tree through the real
// updater, event by event in id order, compared with the tree the steps
// must leave: content, owner and mode of every file.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>
#include <vector>

#include "testing/support/fixture.h"
#include "testing/support/old_tree.h"
#include "testing/support/share_volumes.h"
#include "testing/support/standin_services.h"
#include "testing/support/sys_tree.h"
#include "zelk_power.h"

namespace {

using namespace ylib_testing;

const std::string kData = YLIB_TEST_DATA_DIR;
const std::string kUpdater = YLIB_BUILD_DIR "/updater";
// Folders that only the trees fill: anything else found there is a fault
// (a temporary file left behind, a file written where none belongs).
const std::vector<std::string> kOwned = {"/usr/zelk", "/etc.defaults", "/etc/sysconfig",
                                         "/var/packages", "/usr/local/etc/rc.d"};

std::string Joined(const std::vector<std::string> &lines)
{
    std::string s;
    for (const auto &l : lines) s += l + "\n";
    return s;
}

// The service-start event fails: the mail test key is not there and no rc
// script is installed (both ordinary outcomes that the steps report as
// failures); the rows after them still run, as the expected trees show.
const std::vector<int> kStatuses = {0, 0, 0, 255};

// A board with automatic power-on, whose old schedule keys become the
// power schedule.
void PowerOnBoard()
{
    standin::addBiosDevice();
    standin::setBiosFeature(ZELK_BIOS_FEATURE_AUTO_POWERON, 1);
}

void UpgradeTwice(const std::string &name, unsigned build)
{
    const shares::ShareVolumes volume;
    const std::string tree = kData + "/" + name;
    old_tree::load(tree, build);
    PowerOnBoard();
    EXPECT_EQ(old_tree::upgrade(kUpdater), kStatuses);
    EXPECT_EQ(Joined(old_tree::differences(tree, tree + ".expected", kOwned)), "");
    EXPECT_EQ(old_tree::upgrade(kUpdater), kStatuses);
    EXPECT_EQ(Joined(old_tree::differences(tree, tree + ".expected", kOwned)), "")
        << "the second run changed the tree";
}

// Every row of table A from the code page on, and every check of table B.
TEST(OldTree, Build500TreeIsUpgradedAndASecondRunChangesNothing)
{
    UpgradeTwice("tree500", 500);
}

// Only the rows for builds from 2000 on: the file-browser privilege, the
// Samba entries, the low uids, the rc scripts, the recycle bins and the
// mail server's files, and the checks.
TEST(OldTree, Build2000TreeIsUpgradedAndASecondRunChangesNothing)
{
    UpgradeTwice("tree2000", 2000);
}

// Build 1600: of the web server's steps only the /etc.defaults folder, the
// mbstring and curl extensions, the firewall profile's name and those of
// the later builds run, beside the rows the build-2000 tree runs.
TEST(OldTree, Build1600TreeIsUpgradedAndASecondRunChangesNothing)
{
    UpgradeTwice("tree1600", 1600);
}

// The user batch inside the uid renewal ends by reloading the RADIUS
// daemon; its stand-in kills the updater there, the first time. The
// upgrade started again leaves the tree one whole run leaves.
TEST(OldTree, UpgradeKilledInsideTheUidRenewalEndsTheSameWhenRunAgain)
{
    const shares::ShareVolumes volume;
    const std::string tree = kData + "/tree500";
    old_tree::load(tree, 500);
    PowerOnBoard();
    const std::string script = "/var/packages/VPNTrellis/target/scripts/radiusd.sh";
    {
        StandinProgram radius(script, "if [ ! -e /tmp/radius.killed ]; then\n"
                                      "  : > /tmp/radius.killed\n"
                                      "  kill -KILL $PPID\n"
                                      "fi\n"
                                      "exit 0\n");
        EXPECT_EQ(old_tree::upgrade(kUpdater), (std::vector<int>{0, 0, 0, 128 + SIGKILL}));
        ASSERT_EQ(access("/tmp/radius.killed", F_OK), 0);
        EXPECT_EQ(old_tree::upgrade(kUpdater), kStatuses);
    }
    removeTree("/var/packages/VPNTrellis");
    EXPECT_EQ(Joined(old_tree::differences(tree, tree + ".expected", kOwned)), "");
}

// The network-script files with their content, for comparing two runs.
std::string NetworkScripts()
{
    return run({"/bin/sh", "-c",
                "cd /etc/sysconfig/network-scripts && for f in *; do stat -c '%a %u %g %n' \"$f\";"
                " cat \"$f\"; done"})
        .out;
}

// Every difference from the expected tree but those of the network
// scripts, which the bond change rewrites.
std::string DifferencesBesideTheNetworkScripts(const std::string &tree)
{
    std::string rest;
    for (const auto &d : old_tree::differences(tree, tree + ".expected", kOwned))
        if (d.rfind("/etc/sysconfig/network-scripts/", 0) != 0)
            rest += d + "\n";
    return rest;
}

// bond0 runs adaptive load balancing; the network restart behind the
// bond's change to active backup kills the updater, the first time. The
// upgrade started again ends with the files one whole run leaves.
TEST(OldTree, UpgradeKilledInsideTheBondChangeEndsTheSameWhenRunAgain)
{
    const std::string tree = kData + "/tree500";
    old_tree::load(tree, 500);
    PowerOnBoard();
    const std::string eth1 = "DEVICE=eth1\nBOOTPROTO=dhcp\nONBOOT=yes\n";
    writeFile("/etc/sysconfig/network-scripts/ifcfg-eth1", eth1);
    SysTree sys;
    sys.addBond("bond0", "eth0 eth1", "balance-alb 6");
    const shares::ShareVolumes volume(sys);
    StandinProgram network("/etc/rc.network", "if [ ! -e /tmp/network.killed ]; then\n"
                                              "  : > /tmp/network.killed\n"
                                              "  kill -KILL $PPID\n"
                                              "fi\n"
                                              "exit 0\n");
    EXPECT_EQ(old_tree::upgrade(kUpdater), (std::vector<int>{0, 0, 0, 128 + SIGKILL}));
    ASSERT_EQ(access("/tmp/network.killed", F_OK), 0);
    EXPECT_EQ(old_tree::upgrade(kUpdater), kStatuses);
    EXPECT_EQ(DifferencesBesideTheNetworkScripts(tree), "");
    const std::string killed = NetworkScripts();
    EXPECT_NE(killed.find("mode=active-backup"), std::string::npos) << killed;

    // One whole run from the old files, for comparison.
    emptyFolder("/etc/sysconfig/network-scripts");
    old_tree::load(tree, 500);
    PowerOnBoard();
    writeFile("/etc/sysconfig/network-scripts/ifcfg-eth1", eth1);
    EXPECT_EQ(old_tree::upgrade(kUpdater), kStatuses);
    EXPECT_EQ(NetworkScripts(), killed);
    EXPECT_EQ(DifferencesBesideTheNetworkScripts(tree), "");
}

}  // namespace
