// AFP transports and running state, and the Time Machine target following
// share renames and deletes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "testing/support/fixtures/shares.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin_services.h"
#include "ylib_error.h"
#include "ylib_info.h"
#include "zelk_afputil.h"

namespace {

using namespace ylib_testing;
using Strings = std::vector<std::string>;

// Writes small configuration and pid files, calls the AFP helpers and checks what they return, the
// error code they set and the keys they leave behind. The calls share state only through those
// files, the error code and the record of rc script runs, so the error code is zeroed before a
// call whose code is checked. The Time Machine rename and delete tests are sequences: a later
// expectation builds on the keys and runs the earlier calls left.
TEST(AfpNetwork, FirstLineTokensNameTheTransports)
{
    struct Row {
        const char *conf;
        int expected;
    };
    // A name with a single option expects -1, not TCP alone, and a -ddp on the second line does
    // not complete the first. Upper-case options are not recognised, yet that line still gives 0
    // rather than -1.
    const Row rows[] = {
        {"\"Server\" -tcp -ddp -nouservol\n", ZELK_AFP_NET_TCP | ZELK_AFP_NET_DDP},
        {"\"Server\" -tcp -noddp\n", ZELK_AFP_NET_TCP},
        {"\"Server\" -notcp -ddp\n", ZELK_AFP_NET_DDP},
        {"\"Server\" -TCP -DDP\n", 0},
        {"  srv\t-tcp   -ddp", ZELK_AFP_NET_TCP | ZELK_AFP_NET_DDP},
        {"srv -tcp\n- -ddp\n", -1},
        {"srv -tcp\n", -1},
        {"", -1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.conf);
        writeFile(ZELK_AFPD_CONF, row.conf);
        EXPECT_EQ(ZELKAFPQueryNetwork(), row.expected);
    }
    // Some rows above also end in -1, so here the error code has to show that the file could not
    // be opened.
    unlink(ZELK_AFPD_CONF);
    YLIBCErrorSet(0, "", 0);
    EXPECT_EQ(ZELKAFPQueryNetwork(), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_OPEN);
}

TEST(AfpRunning, NeedsTheSwitchAndALiveDaemon)
{
    ylib_testing::DaemonStandin afpd({"afpd", "", ZELK_AFPD_PIDFILE});
    struct Row {
        std::optional<std::string> conf; // nullopt: no configuration file
        int expected;
    };
    // A file without the key means off, but no file at all means on.
    const Row rows[] = {
        {"runafp=\"yes\"\n", 1},
        {"runafp=\"on\"\n", 1},
        {"runafp=\"NO\"\n", 0},
        {"other=\"1\"\n", 0},
        {std::nullopt, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.conf.value_or("(no file)"));
        // Without this the row that has no file would still read the one written by the row
        // before.
        unlink(YLIB_INFO_CONF);
        if (row.conf)
            writeFile(YLIB_INFO_CONF, *row.conf);
        EXPECT_EQ(ZELKAFPIsRunning(), row.expected);
    }
    // The switch is turned on again so that the 0 can only come from the pid file.
    writeFile(YLIB_INFO_CONF, "runafp=\"yes\"\n");
    writeFile(ZELK_AFPD_PIDFILE, "999999\n");
    EXPECT_EQ(ZELKAFPIsRunning(), 0) << "a pid file whose process is gone";
}

// An empty value and an absent key both give 0; -1 is kept for a buffer that is null or has no
// room.
TEST(TimeMachine, ReadsTheShareNameCutToTheBuffer)
{
    char buf[8] = "x";
    writeFile(YLIB_INFO_CONF, "time_machine_share=\"\"\n");
    EXPECT_EQ(ZELKAFPTimeMachineGet(buf, sizeof buf), 0);
    writeFile(YLIB_INFO_CONF, "other=\"1\"\n");
    EXPECT_EQ(ZELKAFPTimeMachineGet(buf, sizeof buf), 0);
    // The name has 12 characters and the buffer 8 bytes: seven characters and the NUL fit, the
    // trailing blank stays, and a cut name still returns 1.
    writeFile(YLIB_INFO_CONF, "time_machine_share=\"Backup Share\"\n");
    EXPECT_EQ(ZELKAFPTimeMachineGet(buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "Backup ");
    YLIBCErrorSet(0, "", 0);
    EXPECT_EQ(ZELKAFPTimeMachineGet(buf, 0), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    EXPECT_EQ(ZELKAFPTimeMachineGet(nullptr, 8), -1);
}

TEST(TimeMachine, RenameOfTheTargetMovesItAndRestartsTheAnnouncer)
{
    ylib_testing::installRcScripts({"S99avahi.sh"});
    writeFile(YLIB_INFO_CONF, "time_machine_share=\"tm\"\ntime_machine_share_map=\"tm\"\n");

    EXPECT_EQ(ZELKAFPTimeMachineSet("Other", "Renamed"), 0);
    EXPECT_EQ(infoKey("time_machine_share"), "tm") << "another share's rename changes nothing";
    EXPECT_TRUE(ylib_testing::rcRuns().empty());

    // "TM" matches the stored "tm", so names compare without regard to case.
    EXPECT_EQ(ZELKAFPTimeMachineSet("TM", "Backup"), 0);
    EXPECT_EQ(infoKey("time_machine_share"), "Backup");
    EXPECT_EQ(infoKey("time_machine_share_map"), "Backup");
    EXPECT_EQ(ylib_testing::rcRuns(), Strings{"S99avahi.sh restart"});

    EXPECT_EQ(ZELKAFPTimeMachineSet(nullptr, "Fresh"), 0) << "without an old name it always becomes the target";
    EXPECT_EQ(infoKey("time_machine_share"), "Fresh");

    // The key must stay absent, not merely empty.
    writeFile(YLIB_INFO_CONF, "other=\"1\"\n");
    EXPECT_EQ(ZELKAFPTimeMachineSet("tm", "x"), 0) << "no target: nothing follows a rename";
    EXPECT_EQ(infoKey("time_machine_share"), std::nullopt);

    YLIBCErrorSet(0, "", 0);
    EXPECT_EQ(ZELKAFPTimeMachineSet("a", nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    // The limit is tried from both sides: one character over is refused, exactly the maximum is
    // stored and comes back whole, as buf has one more byte for the NUL.
    EXPECT_EQ(ZELKAFPTimeMachineSet(nullptr, std::string(ZELK_AFP_TM_SHARE_MAX + 1, 'a').c_str()), -1)
        << "a name too long to read back is refused";
    EXPECT_EQ(ZELKAFPTimeMachineSet(nullptr, std::string(ZELK_AFP_TM_SHARE_MAX, 'a').c_str()), 0);
    char buf[ZELK_AFP_TM_SHARE_MAX + 1];
    EXPECT_EQ(ZELKAFPTimeMachineGet(buf, sizeof buf), 1);
    EXPECT_EQ(std::string(buf), std::string(ZELK_AFP_TM_SHARE_MAX, 'a'));
}

TEST(TimeMachine, DeleteOfTheTargetEmptiesItButKeepsTheMap)
{
    ylib_testing::installRcScripts({"S99avahi.sh"});
    writeFile(YLIB_INFO_CONF, "time_machine_share=\"Backup\"\ntime_machine_share_map=\"Backup\"\n");
    EXPECT_EQ(ZELKAFPTimeMachineDel("photos"), 0);
    EXPECT_EQ(infoKey("time_machine_share"), "Backup");
    EXPECT_TRUE(ylib_testing::rcRuns().empty());

    EXPECT_EQ(ZELKAFPTimeMachineDel("BACKUP"), 0);
    EXPECT_EQ(infoKey("time_machine_share"), "");
    EXPECT_EQ(infoKey("time_machine_share_map"), "Backup");
    EXPECT_EQ(ylib_testing::rcRuns(), Strings{"S99avahi.sh restart"});

    // The emptied key matches nothing, so the call succeeds and the count of restarts stays at
    // one.
    EXPECT_EQ(ZELKAFPTimeMachineDel("Backup"), 0) << "no target left";
    EXPECT_EQ(ylib_testing::rcRuns().size(), 1u);
    EXPECT_EQ(ZELKAFPTimeMachineDel(nullptr), -1);
}

} // namespace
