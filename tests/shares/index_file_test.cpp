// File-index requests: the lines a request leaves in the share's queue, the
// queue shared by processes appending at once, the free-space test, the
// notice to the daemon, and switching a share's index on and off.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/log_lines.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/planting.h"
#include "testing/support/standins/index_standins.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_devices.h"
#include "ylib_error.h"
#include "zelk_index.h"
#include "zelk_share.h"

namespace {

using namespace ylib_testing;
using Strings = std::vector<std::string>;

// The four shares cover the cases the tests need: photo has the index on, docs has no fileindex
// line and is refused with ZELK_ERR_FINDEX_OFF, and the USB and SATA shares say yes but are
// refused because of where they live.
const char kIndexConf[] = "[photo]\n\tpath=/volume1/photo\n\tfileindex=yes\n"
                          "[docs]\n\tpath=/volume1/docs\n"
                          "[usbshare1]\n\tpath=/volumeUSB1/usbshare\n\tfileindex=yes\n"
                          "[satashare1]\n\tpath=/volumeSATA1/satashare\n\tfileindex=yes\n";

// Lays out the state the tests start from: accounts, smb.conf, the appliance switches and the
// folders. With supported set to false another switch is written instead, so the switches are
// still there but supportfileindex is not among them.
void indexAppliance(bool supported = true)
{
    // The planting user stays known to the name service.
    const std::string uid = std::to_string(otherUid()), gid = std::to_string(otherGid());
    ylib_testing::writeShareAccounts({"alice"});
    // The old content is read back and written again with the new entry behind it, so the accounts
    // already in the file stay.
    writeFile("/etc/passwd", readFile("/etc/passwd") + "nobody:x:" + uid + ":" + gid +
                                 "::/nonexistent:/sbin/nologin\n");
    writeFile("/etc/group", readFile("/etc/group") + "nogroup:x:" + gid + ":\n");
    ylib_testing::writeSmbConf(kIndexConf);
    ylib_testing::writeSwitches(supported ? Strings{"supportfileindex"} : Strings{"supportphoto"});
    makeDir("/volume1/photo");
    makeDir("/volume1/docs");
    makeDir("/volume1/@eaDir/photo", 0777);
}

// "(none)" tells a queue that was not made from one that is empty, which reads as "".
std::string queueText()
{
    struct stat st {};
    return ::lstat(kPhotoIndexQueue, &st) == 0 ? readFile(kPhotoIndexQueue) : std::string("(none)");
}

// The result is ignored, so a queue that is not there is fine. A link at the name is itself
// removed, not what it points to.
void resetQueue() { ::unlink(kPhotoIndexQueue); }

// The names in a folder, sorted.
Strings entriesOf(const std::string &dir)
{
    Strings names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename());
    // The iterator gives names in no fixed order, so they are sorted to compare with a plain list.
    // "." and ".." are not among them.
    std::sort(names.begin(), names.end());
    return names;
}

// Waits for another process to make a file; false when it never came.
bool appears(const char *path)
{
    // The steady clock keeps the 60 seconds true even if the wall clock is set while waiting.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::access(path, F_OK) != 0) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(FileIndexPaths, QueueAndDatabaseAreSideFilesOfTheSharesFolder)
{
    indexAppliance();
    SyslogCapture log;
    char buf[4096];
    // The result is the path's length without its NUL, which sizeof counts, hence the - 1. "PHOTO"
    // finds the share "photo", so case does not matter in the name.
    EXPECT_EQ(ZELKShareFIndexQueuePathGet("PHOTO", buf, sizeof buf), static_cast<int>(sizeof kPhotoIndexQueue - 1));
    EXPECT_STREQ(buf, kPhotoIndexQueue);
    EXPECT_EQ(ZELKShareFIndexDBPathGet("photo", buf, sizeof buf), static_cast<int>(sizeof kPhotoIndexDb - 1));
    EXPECT_STREQ(buf, kPhotoIndexDb);

    EXPECT_EQ(ZELKShareFIndexQueuePathGet("nosuch", buf, sizeof buf), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), ZELK_ERR_SHARE_NOT_FOUND);
    // The side folder "/volume1/@eaDir/photo" alone has 21 characters, so the database path cannot
    // fit in 20 bytes and the call has to refuse.
    char small[20];
    EXPECT_EQ(ZELKShareFIndexDBPathGet("photo", small, sizeof small), -1);
    EXPECT_NE(YLIBCErrorGetCode(), 0);

    // The calls run while the table is being built, in the order of its rows, so the log capture
    // has to exist before it. Each row keeps the result and the text of the check that failed.
    const struct {
        int result;
        const char *logged;
    } bad[] = {
        {ZELKShareFIndexQueuePathGet(nullptr, buf, 1), "((void *)0) != szName"},
        {ZELKShareFIndexQueuePathGet("photo", nullptr, 1), "((void *)0) != szOutQuenePath"},
        {ZELKShareFIndexDBPathGet("photo", nullptr, 1), "((void *)0) != szOutDBPath"},
        {ZELKShareFIndexDBPathGet("photo", buf, 0), "cbOutLen > 0"},
    };
    for (const auto &b : bad) {
        EXPECT_EQ(b.result, -1) << b.logged;
        EXPECT_TRUE(logLineHas(log, {"Invaild Argument (", b.logged})) << b.logged;
    }
    // This reads the code left by the last call in the table, the one with a length of 0.
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
}

TEST(FileIndexAdd, EachRequestLeavesItsLineOrNothing)
{
    indexAppliance();
    makeDir("/volume1/photo/sub");
    writeFile("/volume1/photo/sub/real.jpg", "");
    // The link leads to a folder of the same share, so link/real.jpg has to come out as
    // sub/real.jpg.
    ASSERT_EQ(::symlink("/volume1/photo/sub", "/volume1/photo/link"), 0);
    // The relative paths in the table are taken from here, so "./rel.jpg" is the share's own
    // rel.jpg.
    ASSERT_EQ(::chdir("/volume1/photo"), 0);
    // The prefix has 15 characters, and with 4081 more the path reaches 4096, one more than a
    // PATH_MAX buffer holds beside its NUL.
    const std::string tooLong = "/volume1/photo/" + std::string(4081, 'x');
    // A line is the operation's letter, a colon and the path below the share's folder, so a.jpg
    // with operation 1 gives "a:a.jpg". The "#recycle" rule holds for the whole name directly
    // below the share: "#recyclebin/a" and "x/#recycle/a" are queued like other files.
    const struct {
        const char *path;
        // Used by operation 4, a rename, where the first path acts as the new name and this one as
        // the old. A first path in "#recycle" therefore becomes a delete of this one, and the
        // reverse becomes an add of the first. With both in the bin the request is refused.
        const char *other;
        int op;
        const char *line;  // nullptr: refused with code, queue left as it was
        // A refused row with 0 here returns -1 and sets no code, as the operations 7, 0 and 9 do.
        int code;
    } cases[] = {
        {"/volume1/photo/a.jpg", nullptr, 1, "a:a.jpg\n", 0},
        {"/volume1/photo/a.jpg", nullptr, 2, "d:a.jpg\n", 0},
        {"/volume1/photo/dir", nullptr, 3, "A:dir\n", 0},
        {"/volume1/photo/a.jpg", nullptr, 5, "U:a.jpg\n", 0},
        {"/volume1/photo/dir", nullptr, 6, "D:dir\n", 0},
        {"/volume1/photo/a", "/volume1/photo/b/c", 4, "N:a:b/c\n", 0},
        {"/volume1/photo/#recycle/a.jpg", "/volume1/photo/a.jpg", 4, "D:a.jpg\n", 0},
        {"/volume1/photo/a.jpg", "/volume1/photo/#recycle/a.jpg", 4, "A:a.jpg\n", 0},
        {"/volume1/photo/#recycle/a", "/volume1/photo/#recycle/b", 4, nullptr, YLIB_ERR_BAD_PARAM},
        {"/volume1/photo/#recycle/a.jpg", nullptr, 1, nullptr, YLIB_ERR_BAD_PARAM},
        {"/volume1/photo/#recycle", nullptr, 6, nullptr, YLIB_ERR_BAD_PARAM},
        {"/volume1/photo/#recyclebin/a", nullptr, 1, "a:#recyclebin/a\n", 0},
        {"/volume1/photo/x/#recycle/a", nullptr, 1, "a:x/#recycle/a\n", 0},
        // Relative, resolved, and names that a shell would have split.
        {"./rel.jpg", nullptr, 1, "a:rel.jpg\n", 0},
        {"sub/../sub/real.jpg", nullptr, 1, "a:sub/real.jpg\n", 0},
        {"/volume1/photo/link/real.jpg", nullptr, 1, "a:sub/real.jpg\n", 0},
        {"/volume1/photo/two words.jpg", nullptr, 1, "a:two words.jpg\n", 0},
        {"/volume1/photo/\xc3\xa9t\xc3\xa9.jpg", nullptr, 1, "a:\xc3\xa9t\xc3\xa9.jpg\n", 0},
        {"/volume1/photo/-rf", nullptr, 1, "a:-rf\n", 0},
        // Line breaks would forge requests of their own.
        {"/volume1/photo/x\nR:", nullptr, 1, nullptr, YLIB_ERR_BAD_PARAM},
        {"/volume1/photo/x\rD:y", nullptr, 1, nullptr, YLIB_ERR_BAD_PARAM},
        {"/volume1/photo/a", "/volume1/photo/b\nD:c", 4, nullptr, YLIB_ERR_BAD_PARAM},
        // Not indexable, or not this share's.
        {"/volumeUSB1/usbshare/a", nullptr, 1, nullptr, YLIB_ERR_BAD_PARAM},
        {"/volume1/photo/@eaDir/a", nullptr, 1, nullptr, YLIB_ERR_BAD_PARAM},
        {"/volume1/photo/.DS_Store", nullptr, 1, nullptr, YLIB_ERR_BAD_PARAM},
        {"/volume1/photo/ZELK@file_index_queue", nullptr, 1, nullptr, YLIB_ERR_BAD_PARAM},
        {"/volume1/", nullptr, 1, nullptr, YLIB_ERR_BAD_PARAM},
        {tooLong.c_str(), nullptr, 1, nullptr, YLIB_ERR_BAD_PARAM},
        {"/volume1/docs/a", nullptr, 1, nullptr, ZELK_ERR_FINDEX_OFF},
        {"/volume1/photo/a", "/volume1/docs/a", 4, nullptr, YLIB_ERR_BAD_PARAM},
        {"/volume1/photo/a", nullptr, 4, nullptr, YLIB_ERR_BAD_PARAM},
        {nullptr, nullptr, 1, nullptr, YLIB_ERR_BAD_PARAM},
        // Operations without a line.
        {"/volume1/photo/a", nullptr, 7, nullptr, 0},
        {"/volume1/photo/a", nullptr, 0, nullptr, 0},
        {"/volume1/photo/a", nullptr, 9, nullptr, 0},
    };
    // The paths mostly name files that do not exist, which is enough for a request.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path ? c.path : "(null)") + " op " + std::to_string(c.op));
        // The earlier line shows that a request appends instead of replacing, and that a refused
        // one leaves the queue's bytes alone.
        writeFile(kPhotoIndexQueue, "earlier\n", 0777);
        // Cleared before each case, or a code left by the case before could pass for this one, and
        // the rows that expect 0 would fail.
        YLIBCErrorSet(0, "", 0);
        EXPECT_EQ(ZELKFIndexAdd(c.path, c.other, c.op), c.line ? 0 : -1);
        EXPECT_EQ(queueText(), std::string("earlier\n") + (c.line ? c.line : ""));
        if (!c.line) {
            EXPECT_EQ(YLIBCErrorGetCode(), c.code);
        }
    }
}

TEST(FileIndexAdd, AReindexIsAskedForOnce)
{
    indexAppliance();
    resetQueue();
    EXPECT_EQ(ZELKFIndexAdd("/volume1/photo", nullptr, 8), 0);
    struct stat st {};
    ASSERT_EQ(::stat(kPhotoIndexQueue, &st), 0);
    // The umask can be read by this call only through setting it, so it is set to 0 for a moment
    // and put back on the next line.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 07777, 0777 & ~mask) << "0777 less the umask";
    // The second request succeeds but adds nothing, since one is already waiting. Its path lies
    // below the share's folder, yet the line is still "R:", as a re-index is for the whole share.
    EXPECT_EQ(ZELKFIndexAdd("/volume1/photo/any", nullptr, 8), 0);
    EXPECT_EQ(queueText(), "R:\n");

    // A waiting request is looked for in the queue and in the companion. In the first row the "r:"
    // in the companion is enough to hold back a new line, although the queue has none.
    const struct {
        const char *queue;
        const char *companion;  // the daemon's ".tmp" copy; nullptr: none
        bool written;
    } cases[] = {
        {"a:x\n", "r:\n", false},
        {"a:x\nR:\na:y\n", nullptr, false},
        {"a:x\n", "a:y\n", true},
        // A path that ends in "R:" is no re-index request.
        {"a:dirR:\nN:aR:bR:\n", nullptr, true},
        {"", nullptr, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.queue);
        // The queue is written afresh and the old companion removed, so that one row's request
        // cannot answer for the next.
        writeFile(kPhotoIndexQueue, c.queue, 0777);
        ::unlink((std::string(kPhotoIndexQueue) + ".tmp").c_str());
        if (c.companion)
            writeFile(std::string(kPhotoIndexQueue) + ".tmp", c.companion, 0777);
        EXPECT_EQ(ZELKFIndexAdd("/volume1/photo", nullptr, 8), 0);
        EXPECT_EQ(queueText(), std::string(c.queue) + (c.written ? "R:\n" : ""));
    }
}

TEST(FileIndexAdd, ProcessesAppendingAtOnceLeaveWholeLines)
{
    indexAppliance();
    resetQueue();
    // Four writers with 150 lines give 600 lines of a little over 3000 bytes, about 1.8 MB in one
    // queue.
    constexpr int kWriters = 4;
    constexpr int kLines = 150;
    // Long lines: several pages each, so a torn write would show.
    const std::string longName(3000, 'n');
    std::vector<ylib_testing::Child> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([w, &longName] {
            // Failures are counted and handed over as the exit status, because a test failure
            // noted inside the child would not reach this process.
            int failed = 0;
            for (int i = 0; i < kLines; ++i) {
                const std::string path = "/volume1/photo/w" + std::to_string(w) + "-" +
                                         std::to_string(i) + "-" + longName;
                failed += ZELKFIndexAdd(path.c_str(), nullptr, 1) != 0;
            }
            return failed == 0 ? 0 : 1;
        });
    // Every writer has to be done before the queue is read, or the text could end in the middle of
    // the work.
    for (ylib_testing::Child &writer : writers)
        EXPECT_EQ(writer.wait(), 0);
    const std::string text = queueText();
    // next[w] is the number expected in writer w's next line. Lines of different writers may mix
    // in any order, but those of one writer have to count 0, 1, 2 and so on.
    std::vector<int> next(kWriters, 0);
    size_t at = 0;
    int lines = 0;
    // Cuts the text at each line feed. The position moves past it, so the loop ends exactly when
    // the last line is closed.
    while (at < text.size()) {
        const size_t nl = text.find('\n', at);
        ASSERT_NE(nl, std::string::npos) << "a line without its end";
        const std::string line = text.substr(at, nl - at);
        at = nl + 1;
        int w = -1, i = -1;
        // "a:w2-17-nnn" gives w = 2 and i = 17. A line that starts in the middle of another does
        // not match and stops the test here.
        ASSERT_EQ(std::sscanf(line.c_str(), "a:w%d-%d-", &w, &i), 2) << line.substr(0, 40);
        // Checked before w is used as an index into next, since a damaged line could carry any
        // number.
        ASSERT_TRUE(w >= 0 && w < kWriters);
        // Each writer's lines whole and in its own order.
        EXPECT_EQ(i, next[w]++);
        // sscanf looks no further than the numbers, so the whole line is built again and compared,
        // which also shows a name cut short or mixed with another.
        EXPECT_EQ(line, "a:w" + std::to_string(w) + "-" + std::to_string(i) + "-" + longName);
        ++lines;
    }
    // Lines lost from a writer's end would leave its order unbroken, so the total is checked too.
    EXPECT_EQ(lines, kWriters * kLines);
}

// A link or a FIFO at the queue's name is set aside, never written through
// or waited on; the lines go into a queue of root's in its place.
TEST(FileIndexAdd, AQueueIsNeverReachedThroughALinkOrAFifo)
{
    indexAppliance();
    for (const Plant kind : {Plant::LinkToRootFile, Plant::Fifo}) {
        SCOPED_TRACE(plantName(kind));
        // The first round leaves a queue behind, and the name has to be free for the next plant.
        resetQueue();
        const Planted planted = plantAsOtherUser(kPhotoIndexQueue, kind);
        EXPECT_EQ(ZELKFIndexAdd("/volume1/photo/a", nullptr, 1), 0);
        // The first request has already put a queue in place of the plant. This one has to find
        // and use it, which the two lines in order show below.
        EXPECT_EQ(ZELKFIndexAdd("/volume1/photo", nullptr, 8), 0);
        EXPECT_EQ(followedOrTrusted(planted, true), "");
        EXPECT_EQ(queueText(), "a:a\nR:\n");
    }
}

// A link to a folder of root's in place of the share's side folder: the
// queue is never made there. The add sets the link aside and makes the
// folder again, so it and every later request succeed; switching the index
// on finds the folder of root's.
TEST(FileIndexAdd, ALinkInPlaceOfTheSideFolderLeadsNowhere)
{
    indexAppliance();
    // Needed for switching the index on further down, which builds the database with sqlite3.
    ylib_testing::installSqlite();
    removeTree("/volume1/@eaDir/photo");
    // The other user needs write permission here, or it could not place the link in the next step.
    ASSERT_EQ(::chmod("/volume1/@eaDir", 0777), 0);  // as the side folders are
    makeDir("/root/elsewhere", 0700);
    ASSERT_EQ(runAsOtherUser("ln -s /root/elsewhere /volume1/@eaDir/photo"), 0);
    ylib_testing::skipPauses();
    // Emptied just before the two requests, so that a sleep found in the trace belongs to them and
    // not to the setup.
    ylib_testing::clearTrace();
    EXPECT_EQ(ZELKFIndexAdd("/volume1/photo/a", nullptr, 1), 0) << std::hex << YLIBCErrorGetCode();
    EXPECT_EQ(ZELKFIndexAdd("/volume1/photo/b", nullptr, 1), 0) << std::hex << YLIBCErrorGetCode();
    for (const auto &e : ylib_testing::trace())
        EXPECT_NE(e.call, "sleep") << "a request waited for a folder that was not made again";
    EXPECT_EQ(entriesOf("/root/elsewhere"), Strings{});
    struct stat st {};
    // lstat does not follow a link, so if the link were still there S_ISDIR would be false, even
    // though it leads to a folder.
    ASSERT_EQ(::lstat("/volume1/@eaDir/photo", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(queueText(), "a:a\na:b\n");
    ASSERT_EQ(ZELKShareFIndexSet(1, "photo"), 0) << std::hex << YLIBCErrorGetCode();
    EXPECT_EQ(entriesOf("/root/elsewhere"), Strings{});
    // Switching on keeps the lines that were waiting and puts the re-index request behind them.
    EXPECT_EQ(queueText(), "a:a\na:b\nR:\n");
    // Switching off empties the side folder but leaves the folder itself.
    ASSERT_EQ(ZELKShareFIndexSet(0, "photo"), 0);
    EXPECT_EQ(entriesOf("/volume1/@eaDir/photo"), Strings{});
}

TEST(FileIndexAdd, AQueueThatCannotBeMadeIsTriedSixteenTimes)
{
    indexAppliance();
    // Without the side folder every open fails with ENOENT, the reason that is looked for in the
    // log below.
    removeTree("/volume1/@eaDir/photo");
    // Fifteen pauses of a second would otherwise slow the test. The trace still records them, so
    // they can be counted.
    ylib_testing::skipPauses();
    SyslogCapture log;
    ylib_testing::clearTrace();
    EXPECT_EQ(ZELKFIndexAdd("/volume1/photo/a", nullptr, 1), -1);
    int sleeps = 0;
    for (const auto &e : ylib_testing::trace())
        sleeps += e.call == "sleep" && e.detail == "seconds=1";
    // The pauses lie between the tries, so 16 tries make 15 of them, with none after the last.
    EXPECT_EQ(sleeps, 15);
    // Lines of one socket arrive in order: once this one is in, every
    // failed try's line is too.
    syslog(LOG_ERR, "end of the tries");
    ASSERT_TRUE(log.waitFor("end of the tries"));
    int opens = 0;
    const std::string expected = "Failed to open " + std::string(kPhotoIndexQueue) + " (No such file or directory).";
    // Counts the lines with the queue's path and the reason, so other messages in the log do not
    // matter.
    for (const auto &l : log.lines())
        opens += l.find(expected) != std::string::npos;
    EXPECT_EQ(opens, 16);
}

TEST(FileIndexSupport, WithoutTheSwitchEveryOperationIsRefused)
{
    indexAppliance(false);
    // The daemon is listening, so having no notices at the end comes from the refusals and not
    // from a missing listener.
    ylib_testing::IndexDaemon daemon;
    YLIBCErrorSet(0, "", 0);
    EXPECT_EQ(ZELKFIndexAdd("/volume1/photo/a", nullptr, 1), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_NOT_SUPPORTED);
    // Each of the three calls is expected to leave the same code, so it is cleared in between to
    // show that each one sets it.
    YLIBCErrorSet(0, "", 0);
    EXPECT_EQ(ZELKFIndexNotify("photo", 0), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_NOT_SUPPORTED);
    YLIBCErrorSet(0, "", 0);
    EXPECT_EQ(ZELKShareFIndexSet(1, "photo"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_NOT_SUPPORTED);
    EXPECT_EQ(queueText(), "(none)");
    EXPECT_TRUE(daemon.notices().empty());
}

TEST(FileIndexSpace, TenMebibytesFreeAreEnough)
{
    indexAppliance();
    // 10u << 20 is 10485760 bytes, exactly the limit, and that much still counts as enough.
    const Volume vol("/volume3", 10u << 20);
    // The share's folder does not exist. The space is measured on the volume that the start of the
    // path names.
    EXPECT_EQ(ZELKFIndexIsSpaceEnough("/volume3/share"), 1);
    // Even one byte takes up space on the volume, which brings the free space just below the
    // limit.
    writeFile("/volume3/one", "x");
    EXPECT_EQ(ZELKFIndexIsSpaceEnough("/volume3/share"), 0);
    // "/other" is not a volume's name and gets a code of its own. "/volume9" has the right form
    // but is not there, so that case fails later, in statfs, and is logged.
    EXPECT_EQ(ZELKFIndexIsSpaceEnough("/other/share"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), ZELK_ERR_FINDEX_VOL);
    SyslogCapture log;
    EXPECT_EQ(ZELKFIndexIsSpaceEnough("/volume9/share"), -1);
    EXPECT_TRUE(logLineHas(log, {"statfs(/volume9) fail"}));
    EXPECT_EQ(ZELKFIndexIsSpaceEnough(nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
}

TEST(FileIndexNotify, TheNoticeAndTheDaemonsAnswers)
{
    indexAppliance();
    {
        // The block ends this daemon's life before the loop below starts others of its own.
        ylib_testing::IndexDaemon daemon(ylib_testing::Answer::Status, 0);
        EXPECT_EQ(ZELKFIndexNotify("photo", 1), 0);
        const std::string longest(ZELK_FINDEX_NOTICE_NAME_MAX, 'n');
        EXPECT_EQ(ZELKFIndexNotify(longest.c_str(), 0), 0);
        const auto got = daemon.notices();
        ASSERT_EQ(got.size(), 2u);
        // A notice is 500 bytes whatever the name's length.
        EXPECT_EQ(got[0].bytes, 500u);
        EXPECT_EQ(got[0].op, 1);
        EXPECT_EQ(got[0].name, "photo");
        // The bytes behind the name have to be zero, so nothing left over in the sender's memory
        // goes out with the notice.
        EXPECT_TRUE(got[0].restZero);
        EXPECT_EQ(got[1].op, 0);
        EXPECT_EQ(got[1].name, longest);
        // One character more is refused, never cut.
        EXPECT_EQ(ZELKFIndexNotify((longest + "n").c_str(), 0), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
        // Still two: the name that is too long is refused before anything is sent.
        EXPECT_EQ(daemon.notices().size(), 2u);
    }
    // A full answer with a negative status is the daemon's own refusal and sets no code. An answer
    // that is short or does not come at all is a read error.
    const struct {
        ylib_testing::Answer answer;
        int32_t status;
        int code;  // 0: -1 without a code of its own
    } answers[] = {
        {ylib_testing::Answer::Status, -2, 0},
        {ylib_testing::Answer::Short, 0, YLIB_ERR_READ},
        {ylib_testing::Answer::None, 0, YLIB_ERR_READ},
    };
    for (const auto &a : answers) {
        ylib_testing::IndexDaemon daemon(a.answer, a.status);
        YLIBCErrorSet(0, "", 0);
        EXPECT_EQ(ZELKFIndexNotify("photo", 0), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), a.code);
        // A notice that gets a bad answer is not sent a second time.
        EXPECT_EQ(daemon.notices().size(), 1u);
    }
    // The loop's daemons are gone by now, so this fails while connecting, with the open code
    // instead of the read code.
    EXPECT_EQ(ZELKFIndexNotify("photo", 0), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_OPEN);
}

TEST(FileIndexNotify, AListenerOfAnotherUserHearsNothing)
{
    indexAppliance();
    ::unlink(ZELK_FINDEX_SOCKET);
    // nobody's listener keeps the count of bytes it got in a file of its own.
    const int started = runAsOtherUser(
        "/usr/bin/python3 -c 'import socket,os\n"
        "s=socket.socket(socket.AF_UNIX)\n"
        "s.bind(\"/tmp/fileindexd.sck\")\n"
        "s.listen(1)\n"
        "open(\"/tmp/planted.ready\",\"w\").close()\n"
        "c,_=s.accept()\n"
        "n=len(c.recv(600))\n"
        "open(\"/tmp/planted.tmp\",\"w\").write(str(n))\n"
        "os.rename(\"/tmp/planted.tmp\",\"/tmp/planted.got\")\n' &");
    // The "&" puts the listener in the background, so 0 says only that it was started. Whether it
    // listens is what the ready file tells.
    ASSERT_EQ(started, 0);
    // The ready file is made after listen, so the notice cannot come before there is something to
    // connect to.
    ASSERT_TRUE(appears("/tmp/planted.ready"));
    EXPECT_EQ(ZELKFIndexNotify("photo", 0), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_OPEN);
    // The count is written under another name and then renamed, so once this file is there its
    // content is complete.
    ASSERT_TRUE(appears("/tmp/planted.got"));
    // recv gives 0 bytes when the other side closes without sending. The connection was made, then
    // dropped before the share's name went out.
    EXPECT_EQ(readFile("/tmp/planted.got"), "0");
}

TEST(FileIndexSet, OnMakesTheDatabaseAndQueuesAReindexOffRemovesThem)
{
    indexAppliance();
    ylib_testing::installSqlite();
    const StandinProgram acl = ylib_testing::aclTool();
    // With the whole side folder gone, switching on has to make "@eaDir" itself, which is when the
    // ACL tool is called.
    removeTree("/volume1/@eaDir");
    ylib_testing::IndexDaemon daemon;
    // The name is given in another case than in smb.conf, and the notice further down has to carry
    // "photo".
    ASSERT_EQ(ZELKShareFIndexSet(1, "Photo"), 0) << std::hex << YLIBCErrorGetCode();
    const RunResult tables = run({"/usr/bin/sqlite3", kPhotoIndexDb, ".tables"});
    EXPECT_EQ(tables.status, 0);
    // The shell prints table names in columns, so they are split at white space and not at line
    // ends.
    std::istringstream names(tables.out);
    EXPECT_EQ(Strings(std::istream_iterator<std::string>(names), {}),
              (Strings{"file_index", "index_state"}));
    struct stat st {};
    ASSERT_EQ(::lstat(kPhotoIndexDb, &st), 0);
    // The mode is exactly 0777, with no umask taken off, unlike the queue's.
    EXPECT_EQ(st.st_mode & 07777, 0777u);
    ASSERT_EQ(::lstat("/volume1/@eaDir", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
    EXPECT_EQ(queueText(), "R:\n");
    // The exact list also shows that no journal or half-made file stays behind.
    EXPECT_EQ(entriesOf("/volume1/@eaDir/photo"), (Strings{"ZELK@.fileindexdb", "ZELK@file_index_queue"}));
    // The new "@eaDir" got its ACL from the tool.
    ASSERT_EQ(acl.calls().size(), 1u);
    auto got = daemon.notices();
    ASSERT_EQ(got.size(), 1u);
    // Switching on sends 0, and switching off below sends 1.
    EXPECT_EQ(got[0].op, 0);
    EXPECT_EQ(got[0].name, "photo");

    // On again: a fresh database, still one re-index request.
    ASSERT_EQ(ZELKShareFIndexSet(1, "photo"), 0);
    // The first request is still waiting in the queue, so the second switching on adds no line.
    EXPECT_EQ(queueText(), "R:\n");

    // Leftovers of sqlite and of the daemon, which switching off has to remove along with the
    // database and the queue.
    for (const std::string &p : {std::string(kPhotoIndexDb) + "-journal", std::string(kPhotoIndexQueue) + ".tmp"})
        writeFile(p, "x", 0777);
    ASSERT_EQ(ZELKShareFIndexSet(0, "photo"), 0);
    got = daemon.notices();
    // Two notices for switching on and one for switching off.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].op, 1);
    for (const std::string &p : {std::string(kPhotoIndexDb), std::string(kPhotoIndexDb) + "-journal", std::string(kPhotoIndexQueue),
                                std::string(kPhotoIndexQueue) + ".tmp"})
        EXPECT_NE(::lstat(p.c_str(), &st), 0) << p;
    // The side folder itself stays.
    EXPECT_EQ(::lstat("/volume1/@eaDir/photo", &st), 0);
}

TEST(FileIndexSet, ADatabaseThatIsNotMadeFailsWithoutANotice)
{
    indexAppliance();
    ylib_testing::installSqlite();
    ylib_testing::IndexDaemon daemon;
    // Something other than a folder stands where the database's folder goes.
    removeTree("/volume1/@eaDir/photo");
    // Switching on has to set this file aside and make a folder, which is checked after the block.
    writeFile("/volume1/@eaDir/photo", "not a folder");
    {
        // sqlite3 that leaves a file and still fails.
        ::unlink(ZELK_FINDEX_SQLITE);
        const StandinProgram sqlite(ZELK_FINDEX_SQLITE, ": > \"$1\"\nexit 1\n");
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKShareFIndexSet(1, "photo"), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_COMMAND);
        ASSERT_EQ(sqlite.calls().size(), 1u);
        // Built in a private folder reached through a descriptor, never at a
        // name in the open side folder.
        ASSERT_EQ(sqlite.calls()[0].args.size(), 1u);
        EXPECT_THAT(sqlite.calls()[0].args[0],
                    ::testing::MatchesRegex("/proc/self/fd/[0-9]+/ZELK@\\.fileindexdb"));
        // The statements that make the tables reach sqlite3 through its standard input, so the
        // path is its only argument.
        EXPECT_EQ(sqlite.calls()[0].input, readFile(ZELK_FINDEX_SQL));
    }
    struct stat st {};
    ASSERT_EQ(::lstat("/volume1/@eaDir/photo", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The half-made database is gone as well, not just unused.
    EXPECT_EQ(entriesOf("/volume1/@eaDir/photo"), Strings{});
    EXPECT_EQ(queueText(), "(none)");
    // The queue and the notice come after the database, so a failure there leaves both untouched.
    EXPECT_TRUE(daemon.notices().empty());

    // External volumes are never indexed: nothing made, nothing sent.
    makeDir("/volumeUSB1/usbshare");
    makeDir("/volumeSATA1/satashare");
    ylib_testing::installSqlite();
    // Both shares have fileindex=yes, so the volume alone decides, for switching on as well as
    // off.
    for (const char *name : {"usbshare1", "satashare1"}) {
        EXPECT_EQ(ZELKShareFIndexSet(1, name), -1) << name;
        EXPECT_EQ(ZELKShareFIndexSet(0, name), -1) << name;
    }
    EXPECT_NE(::lstat("/volumeUSB1/@eaDir", &st), 0);
    EXPECT_NE(::lstat("/volumeSATA1/@eaDir", &st), 0);
    EXPECT_TRUE(daemon.notices().empty());
    EXPECT_EQ(ZELKShareFIndexSet(1, "nosuch"), -1);
    SyslogCapture log;
    EXPECT_EQ(ZELKShareFIndexSet(1, nullptr), -1);
    EXPECT_TRUE(logLineHas(log, {"Invaild Argument (((void *)0) != szName)"}));
}

}  // namespace
