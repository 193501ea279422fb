// System configuration keys: the live file's writer under its lock and the
// readers of the defaults file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <ctime>
#include <unistd.h>

#include "core/internal/lock_table.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "ylib_error.h"
#include "ylib_info.h"
#include "ylib_lock.h"
#include "ylib_unicode.h"

namespace {

using namespace ylib_testing;

// Each row starts from known file content, sets one key and compares the whole file afterwards.
// Together the rows show that a key's line is rewritten where it stands, that a second line of the
// same key is dropped, and that an absent key is appended, with a line feed first added to a last
// line that lacks one.
TEST(SystemInfo, SetKeyValueRewritesTheLineInQuotes)
{
    struct Row {
        std::optional<std::string> before;
        const char *key;
        const char *value;
        std::string after;
    };
    const Row rows[] = {
        {"a=\"1\"\nrunftpd=no\nz=\"2\"\n", "runftpd", "yes", "a=\"1\"\nrunftpd=\"yes\"\nz=\"2\"\n"},
        {"runftpd=no\nrunftpd=\"no\"\n", "runftpd", "yes", "runftpd=\"yes\"\n"},
        {"a=\"1\"", "new", "v", "a=\"1\"\nnew=\"v\"\n"},
        {std::nullopt, "first", "1", "first=\"1\"\n"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.after);
        // Removed for each row, so that the row without earlier content really starts with no file
        // and the writer has to create it.
        unlink(YLIB_INFO_CONF);
        if (r.before)
            writeFile(YLIB_INFO_CONF, *r.before);
        EXPECT_EQ(YLIBCINFOSetKeyValue(r.key, r.value), 0);
        EXPECT_EQ(readFile(YLIB_INFO_CONF), r.after);
        EXPECT_EQ(ylib::lock::gTable[0].refCount, 0);  // the lock is given back
    }
    EXPECT_EQ(YLIBCINFOSetKeyValue(nullptr, "x"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    // Refused because the file holds one pair per line: a line feed inside the value would end the
    // line early and turn the rest into a line of its own.
    EXPECT_EQ(YLIBCINFOSetKeyValue("a", "x\ny"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    EXPECT_EQ(ylib::lock::gTable[0].refCount, 0);
}

TEST(SystemInfo, SetKeyValueNeverWritesWithoutTheLock)
{
    writeFile(YLIB_INFO_CONF, "runftpd=\"no\"\n");
    // Held shared by this very process: the exclusive request is refused.
    ASSERT_EQ(YLIBCFileLock(0x805, 0), 0);
    EXPECT_EQ(YLIBCINFOSetKeyValue("runftpd", "yes"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0400);
    EXPECT_EQ(readFile(YLIB_INFO_CONF), "runftpd=\"no\"\n");
    // The count of 1 is the test's own shared lock: the refused request neither added to it nor
    // released it.
    EXPECT_EQ(ylib::lock::gTable[0].refCount, 1);
    // Given back before the child starts, so that this shared lock cannot stand in the way of the
    // child's exclusive one.
    ASSERT_EQ(YLIBCFileUnlock(0x800), 0);

    // Held by another process: the writer waits for it.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    ylib_testing::Child holder([&] {
        // Lock state carried over from the parent is dropped first, so the lock taken next is the
        // child's own.
        YLIBCFileLockCloseAll();
        const char ok = YLIBCFileLock(0x806, 0) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        // The ready byte is already sent, so the parent gets to its write while the lock is still
        // held for another 1.5 seconds. The marker is created before the unlock; a writer that
        // waited for the release therefore finds it.
        usleep(1500 * 1000);
        // Marks the release, so the parent can tell it waited for it.
        close(open("/tmp/info-lock-released", O_WRONLY | O_CREAT, 0600));
        return YLIBCFileUnlock(0x800) == 0 ? 0 : 1;
    });
    char ok = 'n';
    // Blocks until the child has reported on its lock; without this the parent could write before
    // the lock is taken.
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    EXPECT_EQ(YLIBCINFOSetKeyValue("runftpd", "yes"), 0);
    EXPECT_EQ(access("/tmp/info-lock-released", F_OK), 0) << "wrote while the lock was held";
    EXPECT_EQ(readFile(YLIB_INFO_CONF), "runftpd=\"yes\"\n");
    EXPECT_EQ(holder.wait(), 0);
}

TEST(SystemInfo, DefaultsReaders)
{
    // The values vary in case, quoting, blanks after the closing quote and extra letters. The
    // whole value must be yes in either case: "yess" counts as no, although it begins with yes.
    writeFile(YLIB_INFO_DEFAULTS_CONF, "maxdisks=\"12\"\n"
                                       "supportraid=\"YES\"\n"
                                       "usbcopy=\"no\"\n"
                                       "sdcopy=\"yess\"\n"
                                       "netbkp=\"yes\"   \n"
                                       "support_s2s=\"yes_please\"\n"
                                       "supportNFS=yes\n");
    EXPECT_EQ(YLIBCINFOGetMaxDisks(), 12);
    struct Row {
        const char *key;
        int yes;
    };
    const Row rows[] = {
        {"supportraid", 1}, {"supportNFS", 1}, {"netbkp", 1},
        {"usbcopy", 0},     {"sdcopy", 0},     {"support_s2s", 0},  // five or more: no
        {"absent", 0},      {nullptr, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.key != nullptr ? r.key : "NULL");
        EXPECT_EQ(YLIBCINFOIsDefaultYes(r.key), r.yes);
    }

    // Set up before the failing read so that its message is caught. A missing maxdisks gives 0
    // disks as well as the log line.
    ylib_testing::SyslogCapture log;
    writeFile(YLIB_INFO_DEFAULTS_CONF, "other=1\n");
    EXPECT_EQ(YLIBCINFOGetMaxDisks(), 0);
    EXPECT_TRUE(log.waitFor("Failed to YLIBCFileGetKeyValue(/etc.defaults/zelkinfo.conf,maxdisks)"));
}

// Overwrites the value in place: the same file, the same size.
void OverwriteValue(const char *value, const struct timespec *keepTimes = nullptr)
{
    // Opened without truncation and not replaced by a rename, so the inode and the size stay as
    // they were.
    const int fd = open(YLIB_INFO_DEFAULTS_CONF, O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Offset 11 is the length of "supportNFS=", so the three bytes cover exactly the value. It
    // fits only that one-line file and values of three characters.
    ASSERT_EQ(pwrite(fd, value, 3, 11), 3);
    if (keepTimes != nullptr) {
        // Sets access and modification time alike. The change time cannot be set this way and
        // still moves on.
        const struct timespec times[2] = {*keepTimes, *keepTimes};
        ASSERT_EQ(futimens(fd, times), 0);
    }
    close(fd);
}

// An answer of the defaults file is kept for the file as it stood, yet
// every change of the file is seen at once: a rewrite in place of the
// same size, one that puts the file's times back, a replacement.
TEST(SystemInfo, ADefaultsAnswerFollowsEveryChangeOfTheFile)
{
    writeFile(YLIB_INFO_DEFAULTS_CONF, "supportNFS=yes\n");
    waitPastLastChange(YLIB_INFO_DEFAULTS_CONF);
    EXPECT_EQ(YLIBCINFOIsDefaultYes("supportNFS"), 1);
    EXPECT_EQ(YLIBCINFOIsDefaultYes("supportNFS"), 1);
    // Taken while the file holds its first content, to supply the modification time that the later
    // rewrite puts back.
    struct stat first {};
    ASSERT_EQ(stat(YLIB_INFO_DEFAULTS_CONF, &first), 0);

    OverwriteValue("non");
    EXPECT_EQ(YLIBCINFOIsDefaultYes("supportNFS"), 0) << "a rewrite in place";
    waitPastLastChange(YLIB_INFO_DEFAULTS_CONF);
    EXPECT_EQ(YLIBCINFOIsDefaultYes("supportNFS"), 0);

    // Inode, size and modification time now all equal those of the first stat; of the file's usual
    // marks only the change time tells that it was written.
    OverwriteValue("yes", &first.st_mtim);
    EXPECT_EQ(YLIBCINFOIsDefaultYes("supportNFS"), 1) << "a rewrite with its old times put back";
    waitPastLastChange(YLIB_INFO_DEFAULTS_CONF);
    EXPECT_EQ(YLIBCINFOIsDefaultYes("supportNFS"), 1);

    // The new content has the same length as the old, but the rename brings in another inode.
    writeFile("/etc.defaults/zelkinfo.conf.new", "supportNFS=non\n");
    ASSERT_EQ(rename("/etc.defaults/zelkinfo.conf.new", YLIB_INFO_DEFAULTS_CONF), 0);
    EXPECT_EQ(YLIBCINFOIsDefaultYes("supportNFS"), 0) << "a replacement";
    ASSERT_EQ(unlink(YLIB_INFO_DEFAULTS_CONF), 0);
    EXPECT_EQ(YLIBCINFOIsDefaultYes("supportNFS"), 0) << "no file";
}

TEST(SystemInfo, CodePageOfEachKind)
{
    // The two keys name different languages, so an answer read from the wrong key would show.
    writeFile(YLIB_INFO_CONF, "codepage=\"enu\"\ncodepage_mediaservice=\"rus\"\n");
    int idx = -7;
    ASSERT_EQ(YLIBCINFOGetCodePage(YLIB_CP_KIND_WIN, &idx), 0);
    EXPECT_EQ(idx, YLIBCUnicodeCodepageValueParse(YLIB_CP_KIND_WIN, "enu"));
    ASSERT_EQ(YLIBCINFOGetCodePage(YLIB_CP_KIND_MEDIA, &idx), 0);
    EXPECT_EQ(idx, YLIBCUnicodeCodepageValueParse(YLIB_CP_KIND_MEDIA, "rus"));
    EXPECT_EQ(YLIBCINFOGetCodePage(YLIB_CP_KIND_WIN, nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);

    const char *const failing[] = {
        "codepage=\"longcode\"\n",  // more than 7 characters
        "codepage=\"zzz\"\n",       // no such language
        "nothing=1\n",
    };
    for (const char *content : failing) {
        SCOPED_TRACE(content);
        writeFile(YLIB_INFO_CONF, content);
        // Set again before each call, so that the check below proves a failed call leaves the
        // caller's variable untouched.
        idx = -7;
        EXPECT_EQ(YLIBCINFOGetCodePage(YLIB_CP_KIND_WIN, &idx), -1);
        EXPECT_EQ(idx, -7);
    }
}

TEST(SystemInfo, RaidSupportAsksTheSystemReader)
{
    const std::string body = readFile(std::string(YLIB_TEST_DATA_DIR) + "/get_key_value.sh");
    // Puts the script at the path the library runs and records the arguments of each run.
    ylib_testing::StandinProgram reader("/bin/get_key_value", body);
    struct Row {
        const char *defaults;
        int supported;
    };
    const Row rows[] = {
        {"supportraid=\"yes\"\n", 1},
        {"supportraid=\"Yes-with-more\"\n", 1},  // its first three characters
        {"supportraid=\"no\"\n", 0},
        {"other=\"yes\"\n", 0},                   // no output at all
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.defaults);
        writeFile(YLIB_INFO_DEFAULTS_CONF, r.defaults);
        EXPECT_EQ(YLIBCINFOIsSupportRaid(), r.supported);
    }
    const std::vector<ylib_testing::ProgramCall> calls = reader.calls();
    // One run per row: the program is asked anew for each question.
    ASSERT_EQ(calls.size(), std::size(rows));
    EXPECT_EQ(calls[0].args,
              (std::vector<std::string>{"/etc.defaults/zelkinfo.conf", "supportraid"}));

    // No reader on the system: not supported.
    unlink("/bin/get_key_value");
    // The file says yes, so the 0 below can come only from the missing program.
    writeFile(YLIB_INFO_DEFAULTS_CONF, "supportraid=\"yes\"\n");
    EXPECT_EQ(YLIBCINFOIsSupportRaid(), 0);
}

}  // namespace
