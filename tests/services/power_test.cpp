// The power schedule file, the BIOS features and the control-daemon signal.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/internal/firmware_steady.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_services.h"
#include "ylib_info.h"
#include "zelk_power.h"

namespace {

using namespace ylib_testing;

// Drives the power calls against a schedule file, a substitute BIOS device and a substitute
// daemon, and checks results, file text and the requests made. The schedule tests store lists with
// ZELKPowerScheduleSet and read them with ZELKPowerScheduleGet; schedule() builds the file text,
// power-on list first, with both headers present even for an empty list. The device tests set the
// answers beforehand and count requests in the trace. ZELKBiosFlagGet keeps its first non-zero
// answer, so tests of it must start without one.
std::string schedule(const std::vector<std::string> &on, const std::vector<std::string> &off)
{
    std::string text = "[Power On schedule]\n";
    for (const std::string &line : on)
        text += line + "\n";
    text += "[Power Off schedule]\n";
    for (const std::string &line : off)
        text += line + "\n";
    return text;
}

// Compares field by field, because a byte comparison would include any padding in the structure.
bool sameEntry(const ZELKPOWERSCHED &a, const ZELKPOWERSCHED &b)
{
    return a.enable == b.enable && a.weekday == b.weekday && a.hour == b.hour && a.minute == b.minute;
}

TEST(PowerSchedule, PackedWords)
{
    struct Row {
        ZELKPOWERSCHED entry;
        int word;
        ZELKPOWERSCHED readBack;
    };
    // A word holds enable, weekday, hour and minute in its four bytes, highest first: 1, 0x7F, 8
    // and 30 give 0x017F081E, which is 25102366. Packing keeps 1, 7, 5 and 6 bits of them, so in
    // the last row 3 becomes 1, 0xFF becomes 0x7F, 40 becomes 8 and 70 becomes 6.
    const Row rows[] = {
        {{1, 0x7F, 8, 30}, 25102366, {1, 0x7F, 8, 30}},
        {{0, 0x01, 23, 59}, 0x0001173B, {0, 0x01, 23, 59}},
        {{3, 0xFF, 40, 70}, 0x017F0806, {1, 0x7F, 8, 6}}, // each field cut to its width
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.word);
        ASSERT_EQ(ZELKPowerScheduleSet(ZELK_POWER_SCHED_OFF, 1, &r.entry), 1);
        EXPECT_EQ(readFile(ZELK_POWER_SCHED_FILE), schedule({}, {std::to_string(r.word)}));
        ZELKPOWERSCHED got{};
        ASSERT_EQ(ZELKPowerScheduleGet(ZELK_POWER_SCHED_OFF, 1, &got), 1);
        EXPECT_TRUE(sameEntry(got, r.readBack));
    }
    // Unpacking takes whole bytes; unknown fields read and write nothing.
    EXPECT_EQ(ZELKPowerScheduleWordUnpack(static_cast<int>(0xFEDCBA98u), 1), 0xDC);
    EXPECT_EQ(ZELKPowerScheduleWordUnpack(0x01020304, 4), 0);
    int word = 0x01020304;
    ZELKPowerScheduleWordPack(&word, 4, 9);
    ZELKPowerScheduleWordPack(&word, -1, 9);
    EXPECT_EQ(word, 0x01020304);
    ZELKPowerScheduleWordPack(&word, ZELK_POWER_FIELD_HOUR, 5);
    EXPECT_EQ(word, 0x01020504) << "a field is replaced, not ORed";
}

TEST(PowerSchedule, SetKeepsTheOtherList)
{
    writeFile(ZELK_POWER_SCHED_FILE, schedule({"25102366"}, {"1", "2", "3"}), 0640);
    const ZELKPOWERSCHED on[] = {{1, 1, 7, 0}, {1, 2, 7, 15}};
    // The result counts the entries of both lists in the new file: two new ones and three kept.
    // The old power-on entry is replaced, not added to.
    EXPECT_EQ(ZELKPowerScheduleSet(ZELK_POWER_SCHED_ON, 2, on), 5);
    EXPECT_EQ(readFile(ZELK_POWER_SCHED_FILE),
              schedule({std::to_string(0x01010700), std::to_string(0x0102070F)}, {"1", "2", "3"}));
    struct stat st {};
    ASSERT_EQ(stat(ZELK_POWER_SCHED_FILE, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the file keeps its mode";

    unlink(ZELK_POWER_SCHED_FILE);
    EXPECT_EQ(ZELKPowerScheduleSet(ZELK_POWER_SCHED_ON, 1, on), 1);
    EXPECT_EQ(readFile(ZELK_POWER_SCHED_FILE), schedule({std::to_string(0x01010700)}, {}));

    // 120 kept power-on entries: only the first 100 survive a new power-off list.
    std::vector<std::string> many;
    // The words are all different, hour i / 60 and minute i % 60, so the comparison shows that the
    // first 100 were kept and in order. The empty power-off list may be given as null with count
    // 0.
    for (int i = 0; i < 120; ++i)
        many.push_back(std::to_string((i / 60) << 8 | i % 60));
    writeFile(ZELK_POWER_SCHED_FILE, schedule(many, {}));
    EXPECT_EQ(ZELKPowerScheduleSet(ZELK_POWER_SCHED_OFF, 0, nullptr), 100);
    many.resize(100);
    EXPECT_EQ(readFile(ZELK_POWER_SCHED_FILE), schedule(many, {}));
}

TEST(PowerSchedule, UnreadableScheduleFailsTheSetAndStays)
{
    unlink(ZELK_POWER_SCHED_FILE);
    ylib_testing::makeDir(ZELK_POWER_SCHED_FILE);
    const ZELKPOWERSCHED on{1, 1, 1, 1};
    // A missing file counts as an empty schedule, but one that exists and cannot be read must stop
    // the set, or the other list would be lost. A directory under that name gives such a read
    // failure.
    EXPECT_EQ(ZELKPowerScheduleSet(ZELK_POWER_SCHED_ON, 1, &on), -1);
    struct stat st {};
    ASSERT_EQ(stat(ZELK_POWER_SCHED_FILE, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ZELKPOWERSCHED got{};
    EXPECT_EQ(ZELKPowerScheduleGet(ZELK_POWER_SCHED_ON, 1, &got), -1);
    // Nothing is left beside the target.
    std::vector<std::string> left;
    for (const std::string &name : {std::string("/etc"), std::string("/tmp")})
        for (const auto &e : std::filesystem::directory_iterator(name))
            if (e.path().filename().string().rfind("power_sched.conf.", 0) == 0)
                left.push_back(e.path());
    EXPECT_TRUE(left.empty());
}

TEST(PowerSchedule, ReadingLists)
{
    // The power-off list comes first here, so lists are found by header, not by position. Its
    // counted lines are 1, 4, 5, 6 and 7; "x2", the empty line and " 3" with its leading blank are
    // passed over.
    writeFile(ZELK_POWER_SCHED_FILE, "# comment\n[Power Off schedule]\n1\nx2\n\n 3\n4\n5\n6\n7\n"
                                     "[Power On schedule]\n25102366\n");
    ZELKPOWERSCHED got[8] = {};
    EXPECT_EQ(ZELKPowerScheduleGet(ZELK_POWER_SCHED_OFF, 8, got), 5) << "lines not beginning "
                                                                         "with a digit are skipped";
    EXPECT_EQ(got[4].minute, 7);
    EXPECT_EQ(ZELKPowerScheduleGet(ZELK_POWER_SCHED_OFF, 2, got), 2);
    EXPECT_EQ(ZELKPowerScheduleGet(ZELK_POWER_SCHED_ON, 8, got), 1);
    EXPECT_TRUE(sameEntry(got[0], ZELKPOWERSCHED{1, 0x7F, 8, 30}));

    // The header that ends a list is left for the reader of the next one.
    FILE *fp = fopen(ZELK_POWER_SCHED_FILE, "r");
    ASSERT_NE(fp, nullptr);
    char line[64];
    ASSERT_NE(fgets(line, sizeof line, fp), nullptr);
    ASSERT_NE(fgets(line, sizeof line, fp), nullptr);
    // The reader starts just after a header. It has to read the next header to know that the list
    // has ended, then step back so that the following fgets gets it whole.
    EXPECT_EQ(ZELKPowerScheduleSectionRead(fp, 100, got), 5);
    ASSERT_NE(fgets(line, sizeof line, fp), nullptr);
    EXPECT_STREQ(line, "[Power On schedule]\n");
    fclose(fp);

    writeFile(ZELK_POWER_SCHED_FILE, "[Power On schedule]\n1\n");
    EXPECT_EQ(ZELKPowerScheduleGet(ZELK_POWER_SCHED_OFF, 8, got), -1) << "no such list";
    unlink(ZELK_POWER_SCHED_FILE);
    EXPECT_EQ(ZELKPowerScheduleGet(ZELK_POWER_SCHED_ON, 8, got), -1);
}

TEST(BiosDevice, AutomaticPowerOn)
{
    ylib_testing::addBiosDevice();
    struct Row {
        const char *support;
        std::optional<int> feature;
        bool failRequest;
        int featureValue, supported;
    };
    // The feature value does not depend on the setting, but support needs both a non-zero feature
    // and exactly "yes", so "Yes" gives 1 and 0. In the row with 5 the request fails, and 0 shows
    // that the device's value is not used.
    const Row rows[] = {
        {"yes", 1, false, 1, 1},
        {"yes", 0, false, 0, 0},
        {"yes", std::nullopt, false, 0, 0},
        {"yes", 5, true, 0, 0},
        {"Yes", 1, false, 1, 0},
        {nullptr, 1, false, 1, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << (r.support ? r.support : "(absent)") << " "
                                        << r.feature.value_or(-1) << " " << r.failRequest);
        writeFile(YLIB_INFO_DEFAULTS_CONF,
                  r.support ? std::string("support_auto_poweron=\"") + r.support + "\"\n" : "");
        ylib_testing::setBiosFeature(ZELK_BIOS_FEATURE_AUTO_POWERON, r.feature);
        // Without this the failing row's fault would still hit the rows after it.
        ylib_testing::clearFaults();
        if (r.failRequest)
            ylib_testing::addFault({"ioctl", ZELK_BIOS_DEVICE, ZELK_BIOS_FEATURE_REQUEST, 0, EIO});
        EXPECT_EQ(ZELKBiosFeatureGet(ZELK_BIOS_FEATURE_AUTO_POWERON), r.featureValue);
        EXPECT_EQ(BlZELKAutoPowerOnSupport(), r.supported);
    }
    ylib_testing::clearFaults();
    ylib_testing::clearTrace();
    EXPECT_EQ(ZELKBiosFeatureGet(-1), 0);
    EXPECT_TRUE(ylib_testing::trace().empty()) << "id -1 asks nothing";
    unlink(ZELK_BIOS_DEVICE);
    EXPECT_EQ(ZELKBiosFeatureGet(ZELK_BIOS_FEATURE_AUTO_POWERON), 0);
    EXPECT_EQ(ZELKBiosOpen(), -1);
}

TEST(BiosDevice, ShareMapWordComesFromTheControlFolder)
{
    ylib_testing::addBiosDevice();
    const int fd = ZELKBiosOpen();
    ASSERT_GE(fd, 0);
    // Starting from -1 makes the 1 written by the later request visible.
    int word = -1;
    EXPECT_EQ(ioctl(fd, ZELK_BIOS_SHAREMAP_REQUEST, &word), -1);
    ylib_testing::setBiosShareMap(1);
    EXPECT_EQ(ioctl(fd, ZELK_BIOS_SHAREMAP_REQUEST, &word), 0);
    EXPECT_EQ(word, 1);
    close(fd);
    // Linux builds the argument size into a request code, so these literals also catch a change in
    // the size of the structures passed.
    EXPECT_EQ(ZELK_BIOS_SHAREMAP_REQUEST, 0x80044B29ul);
    EXPECT_EQ(ZELK_BIOS_FEATURE_REQUEST, 0xC0084B17ul);
}

TEST(BiosDevice, OnlyANonZeroShareMapWordIsKept)
{
    ylib_testing::addBiosDevice();
    auto shareMapAsks = [] {
        int asks = 0;
        for (const ylib_testing::TraceEntry &e : ylib_testing::trace())
            if (e.call == "ioctl" && e.request == ZELK_BIOS_SHAREMAP_REQUEST)
                ++asks;
        return asks;
    };
    // No answer, a failed request and a zero word: asked again every time.
    EXPECT_EQ(ZELKBiosFlagGet(), 0);
    ylib_testing::setBiosShareMap(0);
    EXPECT_EQ(ZELKBiosFlagGet(), 0);
    EXPECT_EQ(ZELKBiosFlagGet(), 0);
    EXPECT_EQ(shareMapAsks(), 3);
    {
        // But once only for a batch that asks for each of its records.
        const ylib::FirmwareSteady steady;
        EXPECT_EQ(ZELKBiosFlagGet(), 0);
        // The word is now 4, but while steady exists the zero from the first ask is used again, so
        // the count goes from 3 to 4 and stays there.
        ylib_testing::setBiosShareMap(4);
        EXPECT_EQ(ZELKBiosFlagGet(), 0);
        EXPECT_EQ(shareMapAsks(), 4);
    }
    // This fault hits one request: the next call returns 0 although the word is 4, and the call
    // after it gets through. That one returns 1, as the answer is reduced to yes or no.
    ylib_testing::addFault({"ioctl", ZELK_BIOS_DEVICE, ZELK_BIOS_SHAREMAP_REQUEST, 1, EIO});
    EXPECT_EQ(ZELKBiosFlagGet(), 0);
    EXPECT_EQ(shareMapAsks(), 5);
    // The first yes is kept: the driver is not asked again, whatever it
    // would say now, and a missing device changes nothing either.
    EXPECT_EQ(ZELKBiosFlagGet(), 1);
    EXPECT_EQ(shareMapAsks(), 6);
    ylib_testing::setBiosShareMap(0);
    EXPECT_EQ(ZELKBiosFlagGet(), 1);
    unlink(ZELK_BIOS_DEVICE);
    EXPECT_EQ(ZELKBiosFlagGet(), 1);
    EXPECT_EQ(shareMapAsks(), 6);
}

TEST(BiosDevice, NoDeviceNoShareMap)
{
    // This must be the first ask. The 0 from the absent device is not kept, so the call after
    // adding the device asks again.
    EXPECT_EQ(ZELKBiosFlagGet(), 0);
    ylib_testing::addBiosDevice();
    ylib_testing::setBiosShareMap(-1);
    EXPECT_EQ(ZELKBiosFlagGet(), 1) << "any non-zero word";
}

// A signal handler may write to this type; an ordinary int gives no such guarantee.
volatile sig_atomic_t gOwnGroupSignals = 0;
void countOwnSignal(int) { gOwnGroupSignals = gOwnGroupSignals + 1; }

TEST(ControlDaemon, SignalReachesOnlyTheRecordedDaemon)
{
    // The default action of signal 47 would end the test process, so a handler counts it instead.
    struct sigaction sa {};
    sa.sa_handler = countOwnSignal;
    sigaction(47, &sa, nullptr);
    {
        ylib_testing::QlamdStandin daemon;
        EXPECT_EQ(ZELKQlamdSignal(47), 0);
        // A later, higher real-time signal arrives after any queued 47.
        kill(daemon.pid(), SIGRTMAX);
        ASSERT_TRUE(daemon.waitFor(SIGRTMAX));
        EXPECT_EQ(daemon.signals(), (std::vector<int>{47, SIGRTMAX}));
    }
    // To kill(), pid 0 means the caller's own process group and -1 nearly all processes, and text
    // without a number may convert to 0. Such contents have to be treated as no daemon running,
    // which returns 0 and sends nothing.
    for (const char *pidFile : {"", "0\n", "-1\n", "garbage\n"}) {
        SCOPED_TRACE(pidFile);
        writeFile(ZELK_QLAMD_PID_FILE, pidFile);
        EXPECT_EQ(ZELKQlamdSignal(47), 0);
    }
    unlink(ZELK_QLAMD_PID_FILE);
    EXPECT_EQ(ZELKQlamdSignal(47), 0);
    // Gives a stray signal time to arrive before the count is read.
    usleep(100000);
    EXPECT_EQ(gOwnGroupSignals, 0) << "the caller's own process group was signalled";

    // A recorded process that is gone: sending fails.
    const pid_t gone = ylib_testing::endedPid();
    // Unlike an empty or missing pid file, a valid number with no process behind it is an error.
    writeFile(ZELK_QLAMD_PID_FILE, std::to_string(gone) + "\n");
    EXPECT_EQ(ZELKQlamdSignal(47), -1);
}

} // namespace
