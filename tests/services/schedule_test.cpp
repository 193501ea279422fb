// Scheduled jobs as lines of the system crontab, each crontab the writers
// make also checked by the cron package's own parser.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/file_state.h"
#include "testing/support/compare/log_lines.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin_services.h"
#include "ylib_error.h"
#include "zelk_schedule.h"

namespace {

using namespace ylib_testing;

const std::string kCrontabTool = YLIB_BUILD_DIR "/debian-cron/usr/bin/crontab";

// Fields not set here, such as runsPerDay, start at zero. The command goes through "%s", so a
// percent sign in it is plain text, and one longer than szCommand is cut.
ZELKSCHEDULE makeSchedule(int mask, int first, int step, int last, int minute, const char *cmd)
{
    ZELKSCHEDULE s{};
    s.weekdayMask = mask;
    s.firstHour = first;
    s.hourStep = step;
    s.lastHour = last;
    s.minute = minute;
    std::snprintf(s.szCommand, sizeof s.szCommand, "%s", cmd);
    return s;
}

// The cron package's parser on the crontab as it stands: "" when it takes
// the file, else what it said.
std::string cronRefusal()
{
    // A missing parser comes back as a refusal, so a test that expects "" fails instead of passing
    // unchecked.
    if (access(kCrontabTool.c_str(), X_OK) != 0)
        return "no crontab parser at " + kCrontabTool;
    // The parser wants its spool folder's group.
    if (readFile("/etc/group").find("\ncrontab:") == std::string::npos)
        writeFile("/etc/group", readFile("/etc/group") + "crontab:x:107:\n");
    const ylib_testing::RunResult r = ylib_testing::run({kCrontabTool, "-n", ZELK_CRONTAB});
    // The exit status alone decides; anything the parser prints while taking the file is dropped.
    return r.status == 0 ? "" : r.out + r.err;
}


TEST(Schedule, WrittenLinesReadBackAndParse)
{
    struct Row {
        ZELKSCHEDULE schedule;
        const char *line;
        int runsPerDay;
        int maskBack;
    };
    // Bit 0 of the mask is Sunday: 42 = 2 + 8 + 32 gives days 1, 3 and 5. Hours 1-22/5 mean 1, 6,
    // 11, 16 and 21, so five runs. With equal first and last hour only the single hour is written,
    // even with a step of 6.
    const Row rows[] = {
        {makeSchedule(127, 0, 6, 23, 0, "/usr/bin/job"), "0\t0-23/6\t*\t*\t*\troot\t/usr/bin/job", 4,
         127},
        {makeSchedule(42, 2, 0, 2, 30, "/usr/bin/job"), "30\t2\t*\t*\t1,3,5\troot\t/usr/bin/job", 1,
         42},
        {makeSchedule(1, 2, 6, 2, 5, "/usr/bin/job"), "5\t2\t*\t*\t0\troot\t/usr/bin/job", 1, 1},
        // Bits above Saturday are left out; 0x7F plus them is not "every day".
        {makeSchedule(0xFF, 1, 5, 22, 59, "/usr/bin/job --all"),
         "59\t1-22/5\t*\t*\t0,1,2,3,4,5,6\troot\t/usr/bin/job --all", 5, 127},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.line);
        // Without the old file the writer has to create one, so the mode checked below is the one
        // it gives a new crontab.
        unlink(ZELK_CRONTAB);
        ZELKSCHEDULE s = r.schedule;
        ASSERT_EQ(ZELKScheduleSet(&s, 0), 0);
        EXPECT_EQ(readFile(ZELK_CRONTAB), std::string(r.line) + "\n");
        EXPECT_EQ(targetModeOf(ZELK_CRONTAB), 0644u);
        EXPECT_EQ(cronRefusal(), "");
        ZELKSCHEDULE got{};
        // Looked up by the full command as written. In the last row that includes " --all", while
        // the command read back stops at the program.
        ASSERT_EQ(ZELKScheduleGet(s.szCommand, &got), 1);
        EXPECT_EQ(got.runsPerDay, r.runsPerDay);
        EXPECT_EQ(got.weekdayMask, r.maskBack);
        EXPECT_EQ(got.minute, s.minute);
        EXPECT_STREQ(got.szCommand, "/usr/bin/job") << "only the program of the command";
    }
}

TEST(Schedule, ReadingLines)
{
    struct Row {
        const char *line;
        int result;
        int mask, first, last, step;
        const char *logged;
        // Kept apart from the result because the two differ both ways: cron takes hours "1-5" and
        // "*", which ZELKScheduleGet refuses, and refuses the day list "2,,4", which
        // ZELKScheduleGet reads.
        bool cronTakesIt; // what the daemon's own parser says of the line
    };
    // Day 7 is Sunday again, so "0,7" gives mask 1. A bad day is skipped and the rest still
    // counts: "2,8,4" gives 4 + 16 = 0x14. A bad hour field fails the whole line with -1.
    const Row rows[] = {
        {"0\t3\t*\t*\t0,7\troot\t/usr/bin/job", 1, 1, 3, 3, 0, nullptr, true},
        {"0 3 * * 2,8,4 root /usr/bin/job", 1, 0x14, 3, 3, 0, "wday field exceeded. : 8", false},
        {"0 3 * * 2,,4 root /usr/bin/job", 1, 0x14, 3, 3, 0, nullptr, false},
        {"0\t1-5\t*\t*\t*\troot\t/usr/bin/job", -1, 0, 0, 0, 0, "hour field format error. : 1-5",
         true},
        {"0\t*\t*\t*\t*\troot\t/usr/bin/job", -1, 0, 0, 0, 0, "hour field format error. : *", true},
        {"0\t2-25/3\t*\t*\t*\troot\t/usr/bin/job", -1, 0, 0, 0, 0, "hour field exceeded", false},
        {"15\t4-20/8\t*\t*\t1\troot\t/usr/bin/job -q", 1, 2, 4, 20, 8, nullptr, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.line);
        ylib_testing::SyslogCapture log;
        // The commented line in front names the same job and must not be taken for it.
        writeFile(ZELK_CRONTAB, std::string("# 1 1 * * * root /usr/bin/job\n") + r.line + "\n");
        ZELKSCHEDULE got{};
        ASSERT_EQ(ZELKScheduleGet("/usr/bin/job", &got), r.result);
        if (r.result == 1) {
            EXPECT_EQ(got.weekdayMask, r.mask);
            EXPECT_EQ(got.firstHour, r.first);
            EXPECT_EQ(got.lastHour, r.last);
            EXPECT_EQ(got.hourStep, r.step);
        }
        if (r.logged) {
            EXPECT_TRUE(ylib_testing::logLineHas(log, {"ZELKScheduleGet", r.logged}));
        }
        EXPECT_EQ(cronRefusal().empty(), r.cronTakesIt) << cronRefusal();
    }
    ZELKSCHEDULE got{};
    // 0 means that no line was found, also when there is no crontab at all, and -1 means a bad
    // argument or an unreadable line.
    EXPECT_EQ(ZELKScheduleGet("/usr/bin/other", &got), 0);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_NOT_FOUND);
    unlink(ZELK_CRONTAB);
    EXPECT_EQ(ZELKScheduleGet("/usr/bin/job", &got), 0);
    EXPECT_EQ(ZELKScheduleGet(nullptr, &got), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
}

TEST(Schedule, RefusedRecordsChangeNothing)
{
    const std::string before = "0\t1\t*\t*\t*\troot\t/usr/bin/job\n";
    // In order: no day, only a bit above Saturday, hour 24, minute 60, last hour before the first,
    // step 24, a negative hour, an empty command, and commands with a newline or a carriage
    // return, which could start a crontab line of their own.
    const ZELKSCHEDULE rows[] = {
        makeSchedule(0, 1, 0, 1, 0, "/usr/bin/job"),
        makeSchedule(0x80, 1, 0, 1, 0, "/usr/bin/job"),
        makeSchedule(127, 24, 0, 24, 0, "/usr/bin/job"),
        makeSchedule(127, 1, 0, 1, 60, "/usr/bin/job"),
        makeSchedule(127, 5, 1, 4, 0, "/usr/bin/job"),
        makeSchedule(127, 1, 24, 23, 0, "/usr/bin/job"),
        makeSchedule(127, -1, 0, 1, 0, "/usr/bin/job"),
        makeSchedule(127, 1, 0, 1, 0, ""),
        makeSchedule(127, 1, 0, 1, 0, "/usr/bin/job\n* * * * * root /bin/evil"),
        makeSchedule(127, 1, 0, 1, 0, "/usr/bin/evil\r"),
    };
    for (const ZELKSCHEDULE &row : rows) {
        SCOPED_TRACE(row.szCommand);
        // Mode 0600 differs from the 0644 of a newly made crontab, so a file replaced with the
        // same text would still show.
        writeFile(ZELK_CRONTAB, before, 0600);
        for (int append = 0; append <= 1; ++append) {
            ZELKSCHEDULE s = row;
            // Cleared so that the code left by the pass before cannot satisfy the check.
            YLIBCErrorSetCode(0);
            EXPECT_EQ(ZELKScheduleSet(&s, append), -1);
            EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
            EXPECT_EQ(ZELKScheduleSetNoHup(&s, append), -1);
        }
        EXPECT_EQ(readFile(ZELK_CRONTAB), before);
        EXPECT_EQ(targetModeOf(ZELK_CRONTAB), 0600u);
    }
    EXPECT_EQ(ZELKScheduleSet(nullptr, 0), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    // A line with a line break is refused by the line writer itself.
    EXPECT_EQ(ZELKCrontabUpdate("/usr/bin/new", "0 1 * * * root /usr/bin/new\n* * * * * root x", 0),
              -1);
    EXPECT_EQ(readFile(ZELK_CRONTAB), before);
    EXPECT_EQ(ZELKCrontabUpdate(nullptr, "x", 0), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
}

TEST(Schedule, AJobIsFoundByItsCommandField)
{
    const std::string longArgs(300, 'a');
    // Near misses placed before the real line: a commented one, a program whose name only begins
    // with /usr/bin/job, and another program that has it as an argument.
    const std::string head = "SHELL=/bin/sh\n"
                             "# 0 1 * * * root /usr/bin/job\n"
                             "5\t1\t*\t*\t*\troot\t/usr/bin/job2\n"
                             "6\t1\t*\t*\t*\troot\t/usr/bin/other /usr/bin/job\n";
    const std::string jobLine = "7\t1\t*\t*\t*\troot\t/usr/bin/job " + longArgs + "\n";
    const std::string tail = "8\t1\t*\t*\t*\troot\t/usr/bin/job3\n";
    writeFile(ZELK_CRONTAB, head + jobLine + tail);

    ZELKSCHEDULE got{};
    ASSERT_EQ(ZELKScheduleGet("/usr/bin/job", &got), 1);
    EXPECT_EQ(got.minute, 7) << "neither job2's line nor an argument of another job";

    ZELKSCHEDULE s = makeSchedule(127, 2, 0, 2, 9, "/usr/bin/job");
    ASSERT_EQ(ZELKScheduleSetNoHup(&s, 0), 0);
    const std::string newLine = "9\t2\t*\t*\t*\troot\t/usr/bin/job\n";
    // The new line takes the old one's place, between head and tail, and the 300 byte argument
    // goes with the old line.
    EXPECT_EQ(readFile(ZELK_CRONTAB), head + newLine + tail);
    EXPECT_EQ(cronRefusal(), "");

    // The append flag adds a second line for the same job.
    ASSERT_EQ(ZELKScheduleSetNoHup(&s, 1), 0);
    EXPECT_EQ(readFile(ZELK_CRONTAB), head + newLine + tail + newLine);
    EXPECT_EQ(cronRefusal(), "");

    ASSERT_EQ(ZELKScheduleRemove("/usr/bin/job"), 0);
    // One call removes one line, the first that matches. The appended copy stays until the second
    // call.
    EXPECT_EQ(readFile(ZELK_CRONTAB), head + tail + newLine);
    ASSERT_EQ(ZELKScheduleRemove("/usr/bin/job"), 0);
    EXPECT_EQ(readFile(ZELK_CRONTAB), head + tail);
    ASSERT_EQ(ZELKScheduleRemove("/usr/bin/job"), 0) << "no line is no failure";
    EXPECT_EQ(readFile(ZELK_CRONTAB), head + tail);

    // A last line without its newline is replaced on its own, not an
    // earlier line that ends in the same text.
    const std::string other = "0\t0\t1\t1\t*\t*\t*\troot\t/usr/bin/job3\n";
    // The first line ends in the very text of the second, but its command field starts with "*",
    // so it is not job3's. Replacing by a text search would have hit it.
    writeFile(ZELK_CRONTAB, other + "1\t1\t*\t*\t*\troot\t/usr/bin/job3");
    ASSERT_EQ(ZELKCrontabUpdate("/usr/bin/job3", "2\t2\t*\t*\t*\troot\t/usr/bin/job3 -n", 0), 0);
    EXPECT_EQ(readFile(ZELK_CRONTAB), other + "2\t2\t*\t*\t*\troot\t/usr/bin/job3 -n\n");
}

TEST(Schedule, TheDaemonReloadsOnce)
{
    writeFile(ZELK_CRONTAB, "");
    ylib_testing::DaemonStandin crond({"crond", "", ZELK_CROND_PID});
    ZELKSCHEDULE s = makeSchedule(127, 3, 0, 3, 0, "/usr/bin/job");
    // ZELKScheduleSetNoHup writes the line without a signal; ZELKScheduleSet and
    // ZELKScheduleRemove send one SIGHUP each. The recorded list grows over the whole test.
    ASSERT_EQ(ZELKScheduleSetNoHup(&s, 0), 0);
    EXPECT_EQ(crond.settledSignals(), std::vector<int>{});
    ASSERT_EQ(ZELKScheduleSet(&s, 0), 0);
    EXPECT_EQ(crond.settledSignals(), std::vector<int>{SIGHUP});
    ASSERT_EQ(ZELKScheduleRemove("/usr/bin/none"), 0);
    EXPECT_EQ(crond.settledSignals(), (std::vector<int>{SIGHUP, SIGHUP}))
        << "a removal that found no line still reloads";
    // The line writer called directly sends no signal, so the list stays at two.
    ASSERT_EQ(ZELKCrontabUpdate("/usr/bin/job", nullptr, 0), 0);
    EXPECT_EQ(crond.settledSignals(), (std::vector<int>{SIGHUP, SIGHUP}));

    // Pid files that name no process signal nothing (kill(-1) would reach
    // every process); the change itself stands.
    for (const char *pid : {"-1\n", "x\n", "0\n"}) {
        SCOPED_TRACE(pid);
        ylib_testing::SyslogCapture log;
        writeFile(ZELK_CROND_PID, pid);
        ASSERT_EQ(ZELKScheduleSet(&s, 0), 0);
        EXPECT_TRUE(ylib_testing::logLineHas(log, {"Failed to hup crond"}));
        EXPECT_EQ(readFile(ZELK_CRONTAB), "0\t3\t*\t*\t*\troot\t/usr/bin/job\n");
    }
    EXPECT_TRUE(crond.alive());
    EXPECT_EQ(crond.settledSignals(), (std::vector<int>{SIGHUP, SIGHUP}));
    unlink(ZELK_CROND_PID);
    // A missing pid file does not make the removal fail either; it only goes without a signal.
    ASSERT_EQ(ZELKScheduleRemove("/usr/bin/job"), 0);
    EXPECT_EQ(crond.settledSignals(), (std::vector<int>{SIGHUP, SIGHUP}));
}

} // namespace
