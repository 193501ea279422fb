// Preparing the board: which partition table applies, the kernel's MTD
// buffer, and eth0's MTU held at 1500 for the length of an update.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <linux/sockios.h>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>

#include "testing/support/root/fixture.h"
#include "testing/support/root/net_link.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_devices.h"
#include "updt_board.h"
#include "ylib_error.h"
#include "zelk_net_mtu.h"

namespace {

using namespace ylib_testing;

// One row: what the defaults file and the kernel entry hold, and the exact value BlZELKIsTinlet
// must return for it.
struct BoardCase {
    const char *name;
    std::optional<std::string> unique;     // nullopt: the key is absent
    std::optional<std::string> hwVersion;  // nullopt: no kernel entry
    int tinlet;
};

// The hardware version loses its last character before its ending is compared: "S1-q\n" becomes
// "S1-q" and matches, while "S1-q" becomes "S1-" and does not. The rows that vary the version use
// "zelk_ppc", which meets neither model id rule, so the version alone decides them. "ab-cd" has
// five characters and gives 0 in spite of a matching version; "zelk_x" has six and gives 1.
const BoardCase kBoards[] = {
    {"model id ending in _tinlet", "zelk_ppc_tinlet", "S2\n", 1},
    {"model id beginning with sdkdebug", "sdkdebug_ppc", std::nullopt, 1},
    {"almost sdkdebug is not enough", "sdkdebu_ppc", "S2\n", 0},
    {"_tinlet in the middle does not count", "zelk_tinlet_ppc", "S2\n", 0},
    {"five characters: full board, hardware not asked", "ab-cd", "S1-q\n", 0},
    {"six characters are read on", "zelk_x", "S1-q\n", 1},
    {"no model id: full board", std::nullopt, "S1-q\n", 0},
    {"hardware version ending in -q", "zelk_ppc", "S1-q\n", 1},
    {"-q without its newline loses the q", "zelk_ppc", "S1-q", 0},
    {"only -q and the newline", "zelk_ppc", "-q\n", 1},
    {"one character left after the newline", "zelk_ppc", "q\n", 0},
    {"other hardware version", "zelk_ppc", "S1-r\n", 0},
    {"empty hardware version", "zelk_ppc", "", 0},
    {"no hardware version entry", "zelk_ppc", std::nullopt, 0},
};

TEST(BoardClass, FromModelIdAndHardwareVersion)
{
    for (const BoardCase &c : kBoards) {
        SCOPED_TRACE(c.name);
        // The supportraid line is written in both forms, so an absent model id means a readable
        // file without the key, not an empty file.
        writeFile("/etc.defaults/zelkinfo.conf",
                  c.unique ? "supportraid=\"no\"\nunique=\"" + *c.unique + "\"\n"
                           : std::string("supportraid=\"no\"\n"));
        std::map<std::string, std::string> entries;
        // An absent entry and an empty one are different cases, so the map gets the key only when
        // the row has a value.
        if (c.hwVersion)
            entries["zelk_hw_version"] = *c.hwVersion;
        KernelEntries kernel(entries);
        EXPECT_EQ(BlZELKIsTinlet(), c.tinlet);
    }
    // Asked after the loop, with the last row's model id "zelk_ppc" still in the defaults file.
    EXPECT_EQ(BlZELKNoMtdUpdate(), 0);
}

// The expected outcome of one call; message tells whether /tmp/update.message must exist
// afterwards.
struct BufferCase {
    const char *name;
    int fault;  // errno system call 405 fails with; 0: it succeeds
    int result;
    bool message;
};

// Runs both operations against each outcome, six combinations in all. They share one system call
// and differ only in its argument, 1 to reserve and 0 to release, so the recorded argument is what
// tells them apart.
TEST(MtdBuffer, ReserveAndReleaseThroughSystemCall405)
{
    const BufferCase cases[] = {
        {"the kernel reserves", 0, 0, false},
        {"a kernel without the call has nothing to reserve", ENOSYS, 0, false},
        {"any other failure asks for a reboot", ENOMEM, -1, true},
    };
    const struct {
        const char *name;
        std::function<int()> call;
        long arg;
    } ops[] = {{"reserve", UPDTAllocMtdBuffer, 1}, {"release", UPDTFreeMtdBuffer, 0}};
    for (const auto &op : ops) {
        for (const BufferCase &c : cases) {
            // Reserving with ENOMEM leaves a message file, and the next combination, a successful
            // release, expects none; hence the removal before each case.
            SCOPED_TRACE(std::string(op.name) + ": " + c.name);
            ::unlink("/tmp/update.message");
            // Faults and trace outlive a case: without the reset the ENOMEM of the reserve rows
            // could reach the release rows, and the count of one call below would include earlier
            // calls.
            ylib_testing::clearFaults();
            ylib_testing::clearTrace();
            if (c.fault)
                ylib_testing::addFault({"syscall", "*", 405, 1, c.fault});
            SyslogCapture log;
            EXPECT_EQ(op.call(), c.result);
            // Exactly one recorded call also rules out a retry after a failure, and the assertion
            // ends the test before trace[0] could index an empty list.
            const auto trace = ylib_testing::trace();
            ASSERT_EQ(trace.size(), 1u);
            EXPECT_EQ(trace[0].request, 405u);
            if (!c.fault) {
                EXPECT_EQ(trace[0].detail, "arg=" + std::to_string(op.arg));
            } else {
                // The log line is expected for ENOSYS too, although that case returns 0 and leaves
                // no message file.
                EXPECT_TRUE(log.waitFor("fail to malloc mtd driver buffer, error = " +
                                        std::to_string(c.fault) + ", " + std::strerror(c.fault)));
            }
            if (c.message) {
                EXPECT_EQ(readFile("/tmp/update.message"),
                          "extramsg=\"Please reboot the system and upgrade immediately.\"\n");
            } else {
                EXPECT_NE(::access("/tmp/update.message", F_OK), 0);
            }
        }
    }
}

// The stored settings and eth0 as a test sets them up.
struct MtuSetup {
    std::optional<std::string> supportMtu; // nullopt: key absent
    std::optional<std::string> storedMtu;  // "eth0_mtu"; nullopt: absent
    // Set apart from the stored value, so that a case can show which of the two a decision rests
    // on.
    int linkMtu;
    std::optional<int> speed;              // what the link reports; nullopt: the veth's own 10000
};

// Builds one case from scratch. The order matters at the end: the speed is set on the eth0 just
// added, and the trace is cleared last so that Pauses counts only what the tested calls do.
void Prepare(const MtuSetup &s)
{
    writeFile("/etc.defaults/zelkinfo.conf",
              "unique=\"zelk_ppc\"\n" +
                  (s.supportMtu ? "supportMTU=\"" + *s.supportMtu + "\"\n" : std::string()));
    // Must stay byte for byte the text InfoWithMtu builds, because the tests compare the whole
    // file. The eth1_mtu line shows that a neighbouring key is left alone.
    writeFile("/etc/zelkinfo.conf", "hostname=\"nas\"\n" +
                                         (s.storedMtu ? "eth0_mtu=\"" + *s.storedMtu + "\"\n" : std::string()) +
                                         "eth1_mtu=\"9000\"\n");
    // A fresh eth0 and trace for every case.
    ylib_testing::run({"/sbin/ip", "link", "del", "eth0"});
    ylib_testing::addEth0(s.linkMtu);
    ylib_testing::setLinkSpeed("eth0", s.speed);
    ylib_testing::skipPauses();
    ylib_testing::clearTrace();
}

// Counts the five-second sleeps recorded since Prepare. The count is cumulative: 1 after the MTU
// is lowered, 2 once it is restored.
int Pauses()
{
    int n = 0;
    for (const auto &e : ylib_testing::trace())
        n += e.call == "sleep" && e.detail == "seconds=5";
    return n;
}

std::string InfoWithMtu(const std::optional<std::string> &mtu)
{
    return "hostname=\"nas\"\n" + (mtu ? "eth0_mtu=\"" + *mtu + "\"\n" : std::string()) + "eth1_mtu=\"9000\"\n";
}

struct SpeedCase {
    const char *name;
    std::optional<int> speed; // nullopt: the veth's own 10000
    bool linkFollows;         // the interface itself takes the MTU (after a pause)
};

// Only the interface is held at 1500: the stored "eth0_mtu" keeps the
// configured value all along, so a run killed before its clean-up leaves
// the setting a restart brings back. A slow link takes no MTU on the
// interface, so there is nothing to hold or restore.
TEST(MtuGuard, HeldAt1500AndRestoredAtEveryLinkSpeed)
{
    const SpeedCase cases[] = {
        {"10 gigabit", std::nullopt, true},
        {"gigabit", 1000, true},
        {"100 Mbit/s: nothing to hold", 100, false},
        {"10 Mbit/s: nothing to hold", 10, false},
        {"a speed of no known kind counts as slow", 2500, false},
    };
    for (const SpeedCase &c : cases) {
        SCOPED_TRACE(c.name);
        Prepare({"YES", "9000", 9000, c.speed});
        SyslogCapture log;
        char old[UPDT_MTU_TEXT_SIZE] = "";
        // The return value says whether there is something to restore: 1 with the former MTU in
        // old, or 0. An assertion, because the restore below relies on both.
        ASSERT_EQ(UPDTSetEth0SafeMTU(old, sizeof old), c.linkFollows ? 1 : 0);
        EXPECT_EQ(ylib_testing::linkMtu("eth0"), c.linkFollows ? 1500 : 9000);
        EXPECT_EQ(readFile("/etc/zelkinfo.conf"), InfoWithMtu("9000"));
        EXPECT_EQ(Pauses(), c.linkFollows ? 1 : 0);
        // On a slow link old stays empty, so there is no value to hand to the restore and the case
        // ends here.
        if (!c.linkFollows) {
            EXPECT_STREQ(old, "");
            continue;
        }
        EXPECT_STREQ(old, "9000");
        EXPECT_TRUE(log.waitFor("Change MTU Value of eth0 to 1500."));

        // The restore is driven by the text saved in old, here "9000", and brings the interface
        // back after a second pause.
        ASSERT_EQ(UPDTRestoreEth0MTU(old), 1);
        EXPECT_EQ(ylib_testing::linkMtu("eth0"), 9000);
        EXPECT_EQ(readFile("/etc/zelkinfo.conf"), InfoWithMtu("9000"));
        EXPECT_EQ(Pauses(), 2);
        EXPECT_TRUE(log.waitFor("Change MTU Value of eth0 to 9000."));
    }
}

struct NoGuardCase {
    const char *name;
    MtuSetup setup;
    const char *logText; // nullptr: nothing to say
};

TEST(MtuGuard, CasesWhereNothingChanges)
{
    // Each row has the link at 9000 and its speed at the veth's own 10000, which the speed test
    // holds at 1500. A result of 0 therefore comes from the settings: a stored 1500 is enough to
    // leave a link at 9000 alone.
    const NoGuardCase cases[] = {
        {"stored MTU already 1500", {std::nullopt, "1500", 9000, std::nullopt}, nullptr},
        {"no stored MTU", {std::nullopt, std::nullopt, 9000, std::nullopt},
         "Failed to get MTU Value (eth0_mtu in /etc/zelkinfo.conf. ZELK_ERR=[0x2000 "},
        {"the board has no MTU settings", {"no", "9000", 9000, std::nullopt}, nullptr},
    };
    for (const NoGuardCase &c : cases) {
        SCOPED_TRACE(c.name);
        Prepare(c.setup);
        SyslogCapture log;
        // A marker text, so that the comparison below proves the buffer is not written when
        // nothing is held.
        char old[UPDT_MTU_TEXT_SIZE] = "untouched";
        EXPECT_EQ(UPDTSetEth0SafeMTU(old, sizeof old), 0);
        EXPECT_STREQ(old, "untouched");
        EXPECT_EQ(ylib_testing::linkMtu("eth0"), 9000);
        // Built from the row's own stored value: a key that was absent must not be added.
        EXPECT_EQ(readFile("/etc/zelkinfo.conf"), InfoWithMtu(c.setup.storedMtu));
        EXPECT_EQ(Pauses(), 0);
        if (c.logText) {
            EXPECT_TRUE(log.waitFor(c.logText));
        }
    }
}

TEST(MtuGuard, AFailedChangeLeavesTheStoredSettingAsItWas)
{
    // Without a supportMTU key the change is still attempted, unlike with "no"; the log line
    // expected below shows the attempt.
    Prepare({std::nullopt, "9000", 9000, std::nullopt});
    ylib_testing::addFault({"ioctl", "*", SIOCSIFMTU, 0, EPERM});
    SyslogCapture log;
    char old[UPDT_MTU_TEXT_SIZE] = "";
    // A refused change gives 0 like a case with nothing to hold, so a caller sees no MTU to
    // restore.
    EXPECT_EQ(UPDTSetEth0SafeMTU(old, sizeof old), 0);
    EXPECT_TRUE(log.waitFor("Failed to ifconfig MTU Value(1500) of eth0."));
    EXPECT_EQ(ylib_testing::linkMtu("eth0"), 9000);
    EXPECT_EQ(readFile("/etc/zelkinfo.conf"), InfoWithMtu("9000"));
}

// Each call has one bad argument: a null pointer, an MTU that is not all digits, or a name of 16
// characters, one more than Linux allows once the ending zero is counted.
TEST(MtuGuard, NetworkOperationsRefuseBadArguments)
{
    NETETHINFO info;
    char master[ZELK_NET_IFNAME_MAX + 1];
    const std::function<int()> calls[] = {
        [] { return ZELKNetSetMTUValue(nullptr, "eth0"); },
        [] { return ZELKNetSetMTUValue("1500", "a_sixteen_chars_"); },
        [] { return ZELKNetConfSetMTUValue("1500", nullptr); },
        [&] { return ZELKNetGetEthInfo(&info, "a_sixteen_chars_"); },
        [&] { return ZELKNetGetEthInfo(nullptr, "eth0"); },
        [] { return ZELKNetSetMTUEth("15x0", "eth0"); },
        [&] { return ZELKNetGetBondMaster(nullptr, master); },
    };
    for (const auto &call : calls) {
        // Cleared before each call, so the code checked below cannot be left over from the call
        // before it.
        YLIBCErrorSetCode(0);
        EXPECT_EQ(call(), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    }
    SyslogCapture log;
    EXPECT_EQ(ZELKNetGetMTUSetting("a_sixteen_chars_"), -1);
    EXPECT_TRUE(log.waitFor("interface name is too long"));
    EXPECT_EQ(ZELKNetGetMTUSetting("eth7"), 0); // no such link: the request fails
    // The call that failed in the table with a null name answers 0 once a name is given.
    EXPECT_EQ(ZELKNetGetBondMaster("eth0", master), 0);
}

} // namespace
