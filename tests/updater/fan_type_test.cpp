// The fan-table type of a board, the speed modes written for the internal
// fans and the expansion box, and the step that sets the internal mode of
// configurations older than the dual-mode fan tables.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin_services.h"
#include "updt_steps.h"

namespace {

using namespace ylib_testing;

// The daemon's signals once a later marker signal has arrived after them.
std::vector<int> SettledSignals(const ylib_testing::QlamdStandin &daemon)
{
    // A marker makes it possible to check that no signal was sent without sleeping for a guessed
    // time. On Linux, pending real-time signals are delivered lowest number first, so 46 or 48
    // sent earlier is not overtaken by SIGRTMAX.
    kill(daemon.pid(), SIGRTMAX);
    EXPECT_TRUE(daemon.waitFor(SIGRTMAX));
    auto s = daemon.signals();
    // Drops the marker so that callers compare only what the tested code sent. The empty check
    // must come first, because back() on an empty vector is undefined.
    if (!s.empty() && s.back() == SIGRTMAX) s.pop_back();
    return s;
}

TEST(FanType, TableTypeFollowsTheDefaultsAndTheBoardsUniqueId)
{
    struct Case {
        const char *name;
        // The sentinel is needed because an empty string would create an empty file, which is a
        // different state from having no file.
        std::string defaults;  // "<none>": no defaults file
        int type;
    };
    // With dual mode on, a three-token unique value whose middle token is powerpc or ppc824x gives
    // 3, and the other values here give 4. An extra underscore is enough to change the result:
    // zelkoran_powerpc_TS_101 splits into four tokens and gives 4. The unique value does not
    // matter without the dual-mode key, as the powerpc board with type 1 shows.
    const Case cases[] = {
        {"no defaults file", "<none>", 0},
        {"no dual-mode key", "unique=\"zelkoran_powerpc_TS-101\"\n", 1},
        {"dual mode off", "support_fan_adjust_dual_mode=\"no\"\n", 2},
        {"powerpc", "support_fan_adjust_dual_mode=\"yes\"\nunique=\"zelkoran_powerpc_TS-101\"\n", 3},
        {"ppc824x", "support_fan_adjust_dual_mode=\"yes\"\nunique=\"zelkoran_ppc824x_TS-201\"\n", 3},
        // No model of these families is listed: all are of the second kind.
        {"88f6281", "support_fan_adjust_dual_mode=\"yes\"\nunique=\"zelkoran_88f6281_TS-219\"\n", 4},
        {"ppc853x", "support_fan_adjust_dual_mode=\"yes\"\nunique=\"zelkoran_ppc853x_TS-509\"\n", 4},
        {"another family", "support_fan_adjust_dual_mode=\"yes\"\nunique=\"zelkoran_x86_TS-809\"\n", 4},
        {"four tokens", "support_fan_adjust_dual_mode=\"yes\"\nunique=\"zelkoran_powerpc_TS_101\"\n", 4},
        {"two tokens", "support_fan_adjust_dual_mode=\"yes\"\nunique=\"zelkoran_powerpc\"\n", 4},
        {"another maker", "support_fan_adjust_dual_mode=\"yes\"\nunique=\"acme_powerpc_TS-101\"\n", 4},
        {"no unique", "support_fan_adjust_dual_mode=\"yes\"\n", 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::remove("/etc.defaults/zelkinfo.conf");
        if (c.defaults != "<none>") writeFile("/etc.defaults/zelkinfo.conf", c.defaults);
        EXPECT_EQ(ZELKFanTableTypeGet(), c.type);
    }
    // A defaults file that cannot be read.
    std::remove("/etc.defaults/zelkinfo.conf");
    // A directory at the path makes reading fail even for root, whom permission bits would not
    // stop.
    makeDir("/etc.defaults/zelkinfo.conf");
    EXPECT_EQ(ZELKFanTableTypeGet(), 0);

    // Types 0 to 2 fall in class 1, 3 and 4 in class 2, and 5 in class 3. The value 6 is the first
    // beyond the range, and 0xFFFFFFFF is what -1 becomes as an unsigned argument; both give 0.
    const struct {
        unsigned type;
        int cls;
    } classes[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 0}, {0xFFFFFFFFu, 0}};
    for (const auto &c : classes) EXPECT_EQ(ZELKFanTypeClassGet(c.type), c.cls) << c.type;
}

TEST(FanType, SpeedTypeWritesItsModeAndSignalsTheDaemon)
{
    struct Case {
        // This numbering is separate from the table types above: 0 to 2 pick a mode for the
        // internal fans, 3 and 4 one for the expansion box.
        unsigned type;
        int result;
        const char *key;  // nullptr: nothing written
        const char *mode;
        std::vector<int> signals;
    };
    const Case cases[] = {
        {0, 0, "fan_config_type_internal", "high", {46}},
        {1, 0, "fan_config_type_internal", "low", {46}},
        {2, 0, "fan_config_type_internal", "low_stop", {46}},
        {3, 0, "fan_config_type_ebox", "high", {48}},
        {4, 0, "fan_config_type_ebox", "low", {48}},
        {5, -1, nullptr, nullptr, {}},
        {7, -1, nullptr, nullptr, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // The unrelated hostname line shows that setting a mode keeps other settings, and that a
        // rejected type leaves the file as it was.
        writeFile("/etc/zelkinfo.conf", "hostname=\"box\"\n");
        // Created before the call so that it is there to receive the signal, and anew for each
        // case so that signals do not carry over.
        ylib_testing::QlamdStandin daemon;
        EXPECT_EQ(ZELKFanSpeedTypeSet(c.type), c.result);
        if (c.key != nullptr)
            EXPECT_EQ(readFile("/etc/zelkinfo.conf"),
                      std::string("hostname=\"box\"\n") + c.key + "=\"" + c.mode + "\"\n");
        else
            EXPECT_EQ(readFile("/etc/zelkinfo.conf"), "hostname=\"box\"\n");
        EXPECT_EQ(SettledSignals(daemon), c.signals);
    }
}

TEST(FanType, StepSetsTheInternalModeOfOlderConfigurations)
{
    // An x86 board with dual mode on has table type 4, as the first test checks.
    const std::string dualB = "support_fan_adjust_dual_mode=\"yes\"\nunique=\"zelkoran_x86_TS-809\"\n";
    struct Case {
        const char *name;
        std::string defaults, before;
        int result;
        std::string after;
        std::vector<int> signals;
    };
    // Only the second family shifts an existing mode down one level, high to low and low to
    // low_stop. That shift is not repeatable by itself, so the result is also kept under
    // fan_config_type_upgraded: with internal low and low_stop recorded, the step writes low_stop.
    const Case cases[] = {
        {"no dual-mode key: untouched", "", "fan_config_type_internal=\"high\"\n", 0,
         "fan_config_type_internal=\"high\"\n", {}},
        {"dual mode off: low", "support_fan_adjust_dual_mode=\"no\"\n", "", 0,
         "fan_config_type_internal=\"low\"\n", {46}},
        {"first family, no mode yet: high",
         "support_fan_adjust_dual_mode=\"yes\"\nunique=\"zelkoran_powerpc_TS-101\"\n", "", 0,
         "fan_config_type_internal=\"high\"\n", {46}},
        {"first family, a mode kept",
         "support_fan_adjust_dual_mode=\"yes\"\nunique=\"zelkoran_powerpc_TS-101\"\n",
         "fan_config_type_internal=\"low\"\n", 0, "fan_config_type_internal=\"low\"\n", {}},
        // The choice is recorded before the mode is set.
        {"second family, low: low_stop", dualB, "fan_config_type_internal=\"low\"\n", 0,
         "fan_config_type_internal=\"low_stop\"\nfan_config_type_upgraded=\"low_stop\"\n", {46}},
        {"second family, high: low", dualB, "fan_config_type_internal=\"high\"\n", 0,
         "fan_config_type_internal=\"low\"\nfan_config_type_upgraded=\"low\"\n", {46}},
        // A run after an interrupted one sets the recorded mode again
        // instead of flipping low into low_stop.
        {"second family, run again", dualB,
         "fan_config_type_internal=\"low\"\nfan_config_type_upgraded=\"low\"\n", 0,
         "fan_config_type_internal=\"low\"\nfan_config_type_upgraded=\"low\"\n", {46}},
        {"second family, interrupted after recording", dualB,
         "fan_config_type_internal=\"low\"\nfan_config_type_upgraded=\"low_stop\"\n", 0,
         "fan_config_type_internal=\"low_stop\"\nfan_config_type_upgraded=\"low_stop\"\n", {46}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty string here writes an empty but readable file, for which the step returns 0,
        // unlike the unreadable path at the end.
        writeFile("/etc.defaults/zelkinfo.conf", c.defaults);
        writeFile("/etc/zelkinfo.conf", c.before);
        ylib_testing::QlamdStandin daemon;
        EXPECT_EQ(UpdateDefaultFanSpeedType(), c.result);
        // Comparing the whole file also pins the order of the keys and catches a stray upgraded
        // key in the cases that should not record one.
        EXPECT_EQ(readFile("/etc/zelkinfo.conf"), c.after);
        EXPECT_EQ(SettledSignals(daemon), c.signals);
    }
    // Defaults that cannot be read: the step fails.
    std::remove("/etc.defaults/zelkinfo.conf");
    // The type lookup reports 0 for this same state, while the step has to return -1.
    makeDir("/etc.defaults/zelkinfo.conf");
    EXPECT_EQ(UpdateDefaultFanSpeedType(), -1);
}

}  // namespace
