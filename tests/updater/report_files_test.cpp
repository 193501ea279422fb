// The progress record, the message file and the update log.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

#include "core/internal/writer_lock.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/planting.h"
#include "updater/internal/user_message.h"
#include "updt_report.h"
#include "ylib_error.h"

namespace {

using namespace ylib_testing;

struct ProgressCase {
    const char *name;
    std::optional<std::string> before;  // nullopt: no file yet
    char stage;
    int number;
    std::string after;
};

TEST(ProgressRecord, IsWrittenOverTheStartOfTheFileAndNeverTruncatesIt)
{
    const ProgressCase cases[] = {
        {"missing file is created", std::nullopt, 'A', 0, "A:0:      "},
        {"same length replaces", std::string("A:10:      "), 'P', 20, "P:20:      "},
        {"shorter record blanks the longer one", std::string("P:100:      "), 'P', 5,
         "P:5:        "},
        {"negative number keeps its sign", std::string("P:60:      "), 'R', -23, "R:-23:      "},
        {"tail of a longer file stays", std::string(20, 'X'), 'C', 70,
         "C:70:      " + std::string(9, 'X')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(UPDT_PROGRESS_FILE);
        if (c.before) writeFile(UPDT_PROGRESS_FILE, *c.before);
        EXPECT_EQ(UPDTSetProgress(c.stage, c.number), 0);
        EXPECT_EQ(readFile(UPDT_PROGRESS_FILE), c.after);
    }

    // A new file is not writable by others.
    struct stat st;
    std::remove(UPDT_PROGRESS_FILE);
    ASSERT_EQ(UPDTSetProgress('A', 0), 0);
    ASSERT_EQ(stat(UPDT_PROGRESS_FILE, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(ProgressRecord, NeverFollowsALinkPlantedInTmp)
{
    writeFile("/tmp/victim", "keep me");
    std::remove(UPDT_PROGRESS_FILE);
    ASSERT_EQ(symlink("/tmp/victim", UPDT_PROGRESS_FILE), 0);
    // The link is replaced by a file of the writer's own, which gets the
    // record; what the link named is left as it was.
    struct stat st;
    EXPECT_EQ(UPDTSetProgress('A', 0), 0);
    EXPECT_EQ(readFile("/tmp/victim"), "keep me");
    ASSERT_EQ(lstat(UPDT_PROGRESS_FILE, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(readFile(UPDT_PROGRESS_FILE), "A:0:      ");
    // A dangling link does not make the writer create its target either.
    std::remove("/tmp/victim");
    std::remove(UPDT_PROGRESS_FILE);
    ASSERT_EQ(symlink("/tmp/victim", UPDT_PROGRESS_FILE), 0);
    EXPECT_EQ(UPDTSetProgress('A', 0), 0);
    EXPECT_NE(access("/tmp/victim", F_OK), 0);
    EXPECT_EQ(readFile(UPDT_PROGRESS_FILE), "A:0:      ");
}

// Root's writers follow one another through a lock of their own: while
// another writer holds it the record is dropped at once. Another user who
// holds the file's own lock (any reader can) holds up no record.
TEST(ProgressRecord, IsDroppedWhileAnotherWriterHoldsTheLockAndWrittenWhateverOthersLock)
{
    writeFile(UPDT_PROGRESS_FILE, "P:60:      ");
    auto holder = std::make_unique<ylib_testing::Holder>([] {
        static ylib::lock::WriterLock writers;
        return writers.Take("update.progress", 0);
    });
    ASSERT_TRUE(holder->held());

    EXPECT_EQ(UPDTWriteLockedFile(UPDT_PROGRESS_FILE, "P:70:      ", 0), -2);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(UPDTSetProgress('P', 80), -2);
    // The writer never blocks on the lock: 21 tries, 20 short pauses (7 ms
    // in all). A writer that waited would wait for as long as the lock is
    // held, which is until this test lets go: the margin may be wide.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(readFile(UPDT_PROGRESS_FILE), "P:60:      ");

    ASSERT_EQ(holder->release(), 0);
    EXPECT_EQ(UPDTSetProgress('P', 90), 0);
    EXPECT_EQ(readFile(UPDT_PROGRESS_FILE), "P:90:      ");

    // Another user holds the file's own lock for good.
    holder = std::make_unique<ylib_testing::Holder>([] {
        if (!becomeOtherUser())
            return false;
        const int fd = open(UPDT_PROGRESS_FILE, O_RDONLY);
        return fd >= 0 && flock(fd, LOCK_EX) == 0;
    });
    ASSERT_TRUE(holder->held());
    EXPECT_EQ(UPDTSetProgress('P', 95), 0);
    EXPECT_EQ(readFile(UPDT_PROGRESS_FILE), "P:95:      ");
    ASSERT_EQ(holder->release(), 0);
}

TEST(MessageWriter, WritesTheQuotedPairAtTheStartAndRefusesWhatDoesNotFit)
{
    writeFile(UPDT_MESSAGE_FILE, std::string(40, '#'));
    EXPECT_EQ(UPDTSetMessage("extramsg", "Reboot"), 0);
    EXPECT_EQ(readFile(UPDT_MESSAGE_FILE), "extramsg=\"Reboot\"" + std::string(23, '#'));

    // 1024 bytes with the terminator is the limit: a longer text is refused
    // whole instead of being cut.
    const std::string fits(1024 - 1 - std::string("extramsg=\"\"").size(), 'a');
    EXPECT_EQ(UPDTSetMessage("extramsg", fits.c_str()), 0);
    const std::string written = readFile(UPDT_MESSAGE_FILE);
    EXPECT_EQ(written, "extramsg=\"" + fits + "\"");
    EXPECT_EQ(UPDTSetMessage("extramsg", (fits + "a").c_str()), -3);
    EXPECT_EQ(readFile(UPDT_MESSAGE_FILE), written);
}

// The sentence for the user is a key of a configuration text: other keys
// stay, a second refusal replaces the first, and text that would break the
// file's lines is refused with the library's error state, which callers
// print as "[0x%04X %s:%d]".
TEST(UserMessage, ReplacesExtramsgKeepsOtherKeysAndRefusesLineBreaks)
{
    writeFile(UPDT_MESSAGE_FILE, "lang=\"enu\"\nextramsg=\"old\"\n");
    EXPECT_EQ(updt::SetUserMessage(UPDT_MSG_UPGRADE_22), 1);
    EXPECT_EQ(updt::SetUserMessage(UPDT_MSG_REBOOT), 1);
    EXPECT_EQ(readFile(UPDT_MESSAGE_FILE),
              "lang=\"enu\"\nextramsg=\"Please reboot the system and upgrade immediately.\"\n");

    std::remove(UPDT_MESSAGE_FILE);
    EXPECT_EQ(updt::SetUserMessage(UPDT_MSG_SYS_VOLUME), 1);
    EXPECT_EQ(readFile(UPDT_MESSAGE_FILE), std::string("extramsg=\"") + UPDT_MSG_SYS_VOLUME + "\"\n");

    YLIBCErrorSet(0, nullptr, 0);
    EXPECT_EQ(updt::SetUserMessage("two\nlines"), -1);
    EXPECT_EQ(readFile(UPDT_MESSAGE_FILE), std::string("extramsg=\"") + UPDT_MSG_SYS_VOLUME + "\"\n");
    ASSERT_NE(YLIBCErrorGetFile(), nullptr);
    char shown[128];
    std::snprintf(shown, sizeof shown, "[0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                  YLIBCErrorGetLine());
    const std::string printed = shown;
    EXPECT_EQ(printed.rfind("[0x0D00 ", 0), 0u) << printed;
    EXPECT_NE(printed.find(".cpp:"), std::string::npos) << printed;
    EXPECT_GT(YLIBCErrorGetLine(), 0);
    EXPECT_EQ(printed.back(), ']');
}

TEST(UpdateLog, LinesCarryTheLocalTimeATabAndTheTextAsItStands)
{
    std::remove(UPDT_UPDATE_LOG_FILE);
    const time_t before = time(nullptr);
    UPDTUpdateLogAppend("Start of the update...");
    UPDTUpdateLogAppend("100% of %s done");
    UPDTUpdateLogAppend(nullptr);
    const time_t after = time(nullptr);

    // Each line: "YYYY/mm/dd HH:MM:SS", a tab, the text.
    const std::string log = readFile(UPDT_UPDATE_LOG_FILE);
    const std::string texts[] = {"Start of the update...", "100% of %s done"};
    size_t at = 0;
    for (const auto &text : texts) {
        SCOPED_TRACE(text);
        const size_t end = log.find('\n', at);
        ASSERT_NE(end, std::string::npos) << log;
        const std::string line = log.substr(at, end - at);
        at = end + 1;
        ASSERT_EQ(line.size(), 20 + text.size()) << line;
        EXPECT_EQ(line.substr(19), "\t" + text);
        struct tm tm {};
        const std::string stamp = line.substr(0, 19);
        const char *rest = strptime(stamp.c_str(), "%Y/%m/%d %H:%M:%S", &tm);
        ASSERT_TRUE(rest != nullptr && *rest == '\0') << stamp;
        char again[32];
        strftime(again, sizeof again, "%Y/%m/%d %H:%M:%S", &tm);
        EXPECT_EQ(stamp, again);  // zero-padded fields
        tm.tm_isdst = -1;
        const time_t stamped = mktime(&tm);
        EXPECT_GE(stamped, before - 1);
        EXPECT_LE(stamped, after + 1);
    }
    EXPECT_EQ(at, log.size());
}

TEST(UpdateLog, IsEmptiedOnlyWhenLargerThan10000Bytes)
{
    struct Case {
        std::optional<size_t> size;
        std::optional<size_t> kept;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},  // a missing log is not created
        {0, 0},
        {10000, 10000},
        {10001, 0},
        {250000, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size ? std::to_string(*c.size) : "missing");
        std::remove(UPDT_UPDATE_LOG_FILE);
        if (c.size) writeFile(UPDT_UPDATE_LOG_FILE, std::string(*c.size, 'x'));
        UPDTUpdateLogTrim();
        const bool exists = access(UPDT_UPDATE_LOG_FILE, F_OK) == 0;
        ASSERT_EQ(exists, c.kept.has_value());
        if (exists) {
            EXPECT_EQ(readFile(UPDT_UPDATE_LOG_FILE).size(), *c.kept);
        }
    }
}

} // namespace
