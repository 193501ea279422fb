// The backup programs' working helpers: the share working list that keeps a
// backup and a restore out of the same shared folder, the restore wait and
// its marker, the shell command formatter (every line run by /bin/sh), the
// choice of a backup server's addresses, the folder removal that never
// follows a link, the remount of an unlocked encrypted share and the
// re-indexing of a restored share.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "services/internal/bkp_work.h"
#include "testing/support/compare/event_log.h"
#include "testing/support/fixtures/share_volumes.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/ecryptfs_tools.h"
#include "testing/support/standins/index_standins.h"
#include "testing/support/standins/mount_tool.h"
#include "testing/support/standins/standin_services.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_hash.h"
#include "ylib_list.h"
#include "zelk_backup.h"
#include "zelk_index.h"
#include "zelk_log.h"
#include "zelk_share.h"

namespace {

using namespace ylib_testing;

// Holds a library list for the length of a scope. The push takes the address of the pointer
// because it may have to enlarge the list, so the list is reached through this member and not
// through a pointer saved earlier. Do not copy an object, since each one frees its list.
struct ListOwner {
    YLIBSZLIST *list = nullptr;
    explicit ListOwner(const std::vector<std::string> &items) : list(YLIBCSzListAlloc(1024))
    {
        for (const std::string &item : items)
            YLIBCSzListPush(&list, item.c_str());
    }
    ~ListOwner() { YLIBCSzListFree(list); }
};

// The pairs of one section of the working list, as "key=value" sorted.
std::vector<std::string> workingSection(const char *share)
{
    YLIBSZHASH *hash = YLIBCSzHashAlloc(1024);
    std::vector<std::string> pairs;
    // A result of 0 or less leaves the pairs empty, so an absent file, an absent section and a
    // section without lines look the same to the tests.
    if (YLIBCFileGetSection(ZELK_BKP_SHARE_WORKING_LIST, share, &hash) > 0) {
        // Walks the buckets themselves; one without an entry has a NULL key.
        for (int i = 0; i < hash->nBucket; ++i)
            if (hash->bucket[i].key != nullptr)
                pairs.push_back(std::string(hash->bucket[i].key) + "=" + hash->bucket[i].value);
    }
    YLIBCSzHashFree(hash);
    // The order of the buckets is not that of the file. The lines are sorted, and a test that
    // expects several has to sort its own list as well.
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// The line this process leaves under a share: its pid as the key and what it does as the value,
// for example "1234=backingup".
std::string Own(const char *mark) { return std::to_string(getpid()) + "=" + mark; }

// A process that works on shares: once released it runs the check of a
// backup (or of a restore), reports its result and keeps its mark alive
// until the object goes.
class Worker {
public:
    enum Kind { Backup, Restore };
    Worker(const std::vector<std::string> &shares, Kind kind, bool waitForGo)
    {
        // Three pipes steer the child: go lets it start its check, result brings back the answer,
        // and hold keeps it alive. Nothing is written to hold; its closing is the signal.
        int go[2], result[2], hold[2];
        if (pipe(go) != 0 || pipe(result) != 0 || pipe(hold) != 0)
            throw FixtureError("no pipes");
        pid_ = fork();
        if (pid_ < 0)
            throw FixtureError("no fork");
        if (pid_ == 0) {
            close(go[1]);
            close(result[0]);
            // The child must drop its own copy of the write end. With that copy open, its read of
            // hold below would not come to an end.
            close(hold[1]);
            char c = 0;
            // When the test gives up before Go, the pipe closes, the read gives 0 and the child
            // leaves without touching the list.
            if (waitForGo && read(go[0], &c, 1) != 1)
                _exit(2);
            ListOwner list(shares);
            // Each side asks about the other: a backup checks for restores, a restore for backups.
            // The check also marks the shares when it finds no conflict.
            const int r = kind == Backup ? ZELKCheckIfShareRestoring(list.list)
                                         : ZELKCheckIfShareBackingUp(list.list);
            // The answer travels as one byte, and Result reads it as a signed char, so -1 arrives
            // as -1.
            const char out = static_cast<char>(r);
            if (write(result[1], &out, 1) != 1)
                _exit(2);
            // Waits here until every copy of the write end is closed. Up to then the pid is live,
            // and so is the mark it left.
            while (read(hold[0], &c, 1) > 0) {
            }
            // _exit skips the exit handlers and the flushing of buffers that the child has as
            // copies from the test process.
            _exit(0);
        }
        close(go[0]);
        close(result[1]);
        close(hold[0]);
        go_ = go[1];
        result_ = result[0];
        hold_ = hold[1];
    }
    ~Worker() { End(); }
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    pid_t Pid() const { return pid_; }
    void Go() const
    {
        const char c = 1;
        if (write(go_, &c, 1) != 1)
            throw FixtureError("worker gone");
    }
    int Result() const
    {
        signed char c = 0;
        // -100 means that the child ended without an answer, a value apart from the 0, 1 and -1
        // the tests look for. One byte is sent, so this can be called once: a second read would
        // block while the child lives.
        return read(result_, &c, 1) == 1 ? c : -100;
    }
    // Lets it end: a worker forked later holds this one's pipe too, so
    // every worker is released before any is waited for.
    void Release()
    {
        if (hold_ >= 0)
            close(hold_);
        // End calls Release again. With -1 here it does not close a descriptor number that may
        // belong to something else by then.
        hold_ = -1;
    }
    void End()
    {
        // The pid is -1 after the first End, so an explicit End followed by the destructor closes
        // and waits just once.
        if (pid_ <= 0)
            return;
        Release();
        close(go_);
        close(result_);
        int status = 0;
        // Until the child is waited for its pid still exists, if only as a zombie. A test that
        // needs the worker gone has to come through here.
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int go_ = -1, result_ = -1, hold_ = -1;
};

TEST(ShareWorkingList, ABackupAndARestoreStartedTogetherNeverBothMark)
{
    struct Row {
        const char *what;
        std::vector<std::string> backup, restore;
    };
    // The second row's backup writes the restore's share after two other
    // sections: a lock that did not hold across those writes lets both in.
    const Row rows[] = {
        {"one share", {"music"}, {"music"}},
        {"the last of three", {"music", "photo", "video"}, {"video"}},
    };
    for (const Row &row : rows) {
        // A clash depends on timing, so one round could pass by luck.
        for (int round = 0; round < 40; ++round) {
            // Both are forked and blocked before either is let go. The two checks then start close
            // together instead of one fork apart.
            Worker backup(row.backup, Worker::Backup, true);
            Worker restore(row.restore, Worker::Restore, true);
            backup.Go();
            restore.Go();
            std::vector<int> results = {backup.Result(), restore.Result()};
            // Either may win, so the pair is sorted and must be {0, 1}. {0, 0} would mean that
            // both marked the share, {1, 1} that both were turned away.
            std::sort(results.begin(), results.end());
            ASSERT_EQ(results, (std::vector<int>{0, 1}))
                << row.what << ", round " << round << ", backup " << backup.Pid() << ", restore "
                << restore.Pid() << ", the list:\n"
                << readFile(ZELK_BKP_SHARE_WORKING_LIST);
            backup.Release();
            restore.Release();
            backup.End();
            restore.End();
            // The lines of the ended workers are still in the file, so it is removed to start the
            // next round from nothing.
            unlink(ZELK_BKP_SHARE_WORKING_LIST);
        }
    }
}

// Two backups may share a folder: both mark it, and neither mark is lost
// however their writes of the list interleave.
TEST(ShareWorkingList, TwoBackupsStartedTogetherBothKeepTheirLines)
{
    for (int round = 0; round < 40; ++round) {
        Worker first(std::vector<std::string>{"music"}, Worker::Backup, true);
        // This worker has another section to write as well, so its line under "music" is not
        // written at the same point as the first worker's.
        Worker second(std::vector<std::string>{"photo", "music"}, Worker::Backup, true);
        first.Go();
        second.Go();
        ASSERT_EQ(first.Result(), 0);
        ASSERT_EQ(second.Result(), 0);
        std::vector<std::string> both = {std::to_string(first.Pid()) + "=backingup",
                                         std::to_string(second.Pid()) + "=backingup"};
        std::sort(both.begin(), both.end());
        // Two pids under one section. If both read the list before either wrote it, the later
        // write would drop the other's line.
        ASSERT_EQ(workingSection("music"), both) << "round " << round;
        first.Release();
        second.Release();
        first.End();
        second.End();
        unlink(ZELK_BKP_SHARE_WORKING_LIST);
    }
}

TEST(ShareWorkingList, AGoneRestoresLineIsNoConflictAndGoesAtTheNextUnmark)
{
    // The pid of a process that has already ended, so the lines made with it count as left behind.
    const std::string dead = std::to_string(ylib_testing::endedPid());
    writeFile(ZELK_BKP_SHARE_WORKING_LIST, "[music]\n" + dead + "=restoring\n[photo]\n" + dead +
                                               "=backingup\n");
    ListOwner music({"music"});
    // The check returns 0 and adds its own line, but does not clean up: the old line is still
    // there afterwards.
    EXPECT_EQ(ZELKCheckIfShareRestoring(music.list), 0);
    std::vector<std::string> want = {dead + "=restoring", Own("backingup")};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(workingSection("music"), want);
    // Takes out this process's line and the dead one. Just the shares in the list are looked at,
    // so the dead line under "photo" stays.
    EXPECT_EQ(ZELKShareBackingUpUnmark(music.list), 0);
    YLIBSZLIST *sections = YLIBCSzListAlloc(1024);
    ASSERT_EQ(YLIBCFileEnumSection(ZELK_BKP_SHARE_WORKING_LIST, &sections), 1)
        << "the emptied section is gone, the other share's left alone";
    EXPECT_STREQ(YLIBCSzListGet(sections, 0), "photo");
    YLIBCSzListFree(sections);
    struct stat st {};
    ASSERT_EQ(stat(ZELK_BKP_SHARE_WORKING_LIST, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(ShareWorkingList, OnlyTheOppositeLiveMarkConflicts)
{
    unlink(ZELK_BKP_SHARE_WORKING_LIST);
    ListOwner music({"music"});
    {
        // This worker does not wait for Go. Reading its result first makes sure that its line is
        // in the file before this process runs its own check.
        Worker other(std::vector<std::string>{"music"}, Worker::Backup, false);
        ASSERT_EQ(other.Result(), 0);
        const std::string theirs = std::to_string(other.Pid()) + "=backingup";
        EXPECT_EQ(ZELKCheckIfShareRestoring(music.list), 0) << "two live backups";
        std::vector<std::string> both = {theirs, Own("backingup")};
        std::sort(both.begin(), both.end());
        EXPECT_EQ(workingSection("music"), both);
        EXPECT_EQ(ZELKCheckIfShareBackingUp(music.list), 1) << "own and other backups are live";
        // The own line says "backingup" and still goes with the unmark of a restore: what counts
        // is whose line it is, not what it says.
        EXPECT_EQ(ZELKShareRestoringUnmark(music.list), 0);
        EXPECT_EQ(workingSection("music"), std::vector<std::string>{theirs}) << "a live line stays";
    }
    unlink(ZELK_BKP_SHARE_WORKING_LIST);
    Worker restore(std::vector<std::string>{"music"}, Worker::Restore, false);
    ASSERT_EQ(restore.Result(), 0);
    // "photo" is free and comes first, the conflict is on "music". No line may be left under
    // "photo", so a list is marked as a whole or not at all.
    ListOwner two({"photo", "music"});
    EXPECT_EQ(ZELKCheckIfShareRestoring(two.list), 1);
    EXPECT_EQ(workingSection("photo"), std::vector<std::string>{}) << "nothing is marked on a conflict";
    EXPECT_EQ(workingSection("music"), std::vector<std::string>{std::to_string(restore.Pid()) + "=restoring"});
}

// The restore wait: its marker is there while it waits, gone after; it
// ends when the restore goes or the caller cancels.
int g_cancelCalls = 0;
// The lambdas given to the wait capture nothing, so what they count, see and end has to be in
// variables at this level.
bool g_markerSeen = false;
Worker *g_restore = nullptr;

TEST(ShareWorkingList, TheRestoreWaitEndsWhenTheRestoreGoesOrOnCancel)
{
    // Without a pause the wait asks again at once, so the rounds below cost no real time.
    ylib::backup::SetRestoreWaitPause(std::chrono::milliseconds(0));
    unlink(ZELK_BKP_SHARE_WORKING_LIST);
    const char kMarker[] = "/tmp/backup/nightly-1.lock";
    ListOwner music({"music"});
    Worker restore(std::vector<std::string>{"music"}, Worker::Restore, false);
    ASSERT_EQ(restore.Result(), 0);
    g_restore = &restore;
    const std::string theirs = std::to_string(restore.Pid()) + "=restoring";

    g_cancelCalls = 0;
    g_markerSeen = false;
    // The first two answers of 0 keep it waiting, and the third call answers 1, which ends the
    // wait with 1. The marker is looked for from inside the call, since it is gone once the wait
    // returns.
    EXPECT_EQ(ZELKCheckIfShareRestoringWait(music.list, "nightly-1", [](int) {
                  g_markerSeen = g_markerSeen || access("/tmp/backup/nightly-1.lock", F_OK) == 0;
                  return ++g_cancelCalls == 3 ? 1 : 0;
              }),
              1);
    EXPECT_TRUE(g_markerSeen);
    EXPECT_NE(access(kMarker, F_OK), 0);
    EXPECT_EQ(workingSection("music").size(), 1u) << "nothing marked while waiting";

    g_cancelCalls = 0;
    // The second call ends the worker and waits for it, so the next look finds no live restore.
    // The wait then returns 0 and has marked the share.
    EXPECT_EQ(ZELKCheckIfShareRestoringWait(music.list, "nightly-1", [](int) {
                  if (++g_cancelCalls == 2)
                      g_restore->End();
                  return 0;
              }),
              0);
    EXPECT_NE(access(kMarker, F_OK), 0);
    std::vector<std::string> both = {theirs, Own("backingup")};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(workingSection("music"), both)
        << "the gone restore's line stays until an unmark";

    // The name becomes part of the marker's path, so an empty one, a slash, a blank or a line
    // break is refused. The result is -1, not the 1 of a cancelled wait.
    for (const char *name : {"", "../nightly", "a/b", "a b", "nightly\n"})
        EXPECT_EQ(ZELKCheckIfShareRestoringWait(music.list, name, [](int) { return 1; }), -1)
            << "[" << name << "]";
}

// ---- The shell command formatter ----

constexpr char kPrintArgs[] = "/tmp/printargs";

// Runs the line in a real shell and splits the output at zero bytes, the one byte an argument
// cannot contain. Blanks, quotes and control characters inside an argument are therefore not
// mistaken for its end.
std::vector<std::string> ArgsOfLine(const std::string &line)
{
    const RunResult r = run({"/bin/sh", "-c", line});
    EXPECT_EQ(r.status, 0) << line << ": " << r.err;
    std::vector<std::string> args;
    std::size_t from = 0;
    // Each zero byte closes one argument, so an empty one is kept: a zero byte, "y" and another
    // zero byte give "" and "y".
    for (std::size_t nul; (nul = r.out.find('\0', from)) != std::string::npos; from = nul + 1)
        args.push_back(r.out.substr(from, nul - from));
    return args;
}

TEST(ShellFormat, EveryArgumentArrivesWholeOrTheLineIsRefused)
{
    // printf uses its format again for each argument, so each is followed by a zero byte. The
    // quoted "$@" hands them on without splitting them again.
    writeFile(kPrintArgs, "#!/bin/sh\nprintf '%s\\0' \"$@\"\n", 0755);
    const std::string p = std::string(kPrintArgs) + " ";
    struct Row {
        const char *what;
        std::string format;
        const char *args[3];
        int size;  // 0: room enough; else the buffer's size
        int result;
        std::vector<std::string> arrived;
    };
    // With the terminator this line needs 21 bytes. The exact-fit row gives 21 and passes; the row
    // that gives 20 is refused.
    const std::string line4 = p + "\"abc\"";      // 20 characters
    // A buffer of 25 has room for 24 characters and the terminator, so the space runs out at the
    // last letter of "tail", in the format's own text.
    const std::string line5 = p + "\"abc\" tail";  // 25
    const Row rows[] = {
        {"blank", p + "-C %s", {"a b"}, 0, 0, {"-C", "a b"}},
        {"quotes", p + "%s", {"say \"hi\" 'x'"}, 0, 0, {"say \"hi\" 'x'"}},
        {"dollar", p + "%s", {"$HOME $(id) ${x}"}, 0, 0, {"$HOME $(id) ${x}"}},
        {"backquote", p + "%s", {"`id`"}, 0, 0, {"`id`"}},
        {"backslash", p + "%s %s", {"a\\b", "end\\"}, 0, 0, {"a\\b", "end\\"}},
        {"other control characters", p + "%s", {"a\x01\x1b[0m;b"}, 0, 0, {"a\x01\x1b[0m;b"}},
        {"empty argument", p + "%s %s x", {"", "y"}, 0, 0, {"", "y", "x"}},
        {"absent argument", p + "%s %s", {nullptr, "y"}, 0, 0, {"", "y"}},
        {"percent", p + "100%% %s", {"%s"}, 0, 0, {"100%", "%s"}},
        {"exact fit", p + "%s", {"abc"}, int(line4.size()) + 1, 0, {"abc"}},
        {"tab in an argument", p + "%s", {"a\tb"}, 0, -1, {}},
        {"newline in an argument", p + "%s", {"a\nrm -rf /x"}, 0, -1, {}},
        {"carriage return in the format", p + "%s\r", {"a"}, 0, -1, {}},
        {"another conversion", p + "%d", {"1"}, 0, -1, {}},
        {"a lone percent at the end", p + "%", {"a"}, 0, -1, {}},
        {"filled inside an argument", p + "%s", {"abc"}, int(line4.size()), -1, {}},
        {"filled in the format's text", p + "%s tail", {"abc"}, int(line5.size()), -1, {}},
    };
    for (const Row &row : rows) {
        char buf[4096];
        const int size = row.size == 0 ? int(sizeof buf) : row.size;
        ASSERT_LE(size, int(sizeof buf));
        // With the buffer full of other bytes, the empty string after a refusal and the terminator
        // after a success must both have been written by the formatter.
        std::fill(std::begin(buf), std::end(buf), 'Z');
        // All three arguments are passed whatever the format asks for. A row that names fewer
        // leaves the rest NULL, and they are not used.
        const int r =
            ZELKBkpShellFormat(buf, size, row.format.c_str(), row.args[0], row.args[1], row.args[2]);
        ASSERT_EQ(r, row.result) << row.what;
        if (r != 0) {
            EXPECT_STREQ(buf, "") << row.what << ": no part of a refused line is left";
            continue;
        }
        EXPECT_LT(std::char_traits<char>::length(buf), size_t(size)) << row.what;
        EXPECT_EQ(ArgsOfLine(buf), row.arrived) << row.what << ": " << buf;
    }
    EXPECT_EQ(ZELKBkpShellFormat(nullptr, 10, "x"), -1);
    char small[4];
    EXPECT_EQ(ZELKBkpShellFormat(small, 0, "x"), -1);
    EXPECT_EQ(ZELKBkpShellFormat(small, 4, nullptr), -1);
}

// ---- Backup server addresses ----

class ServerAddress : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(run({"ip", "link", "set", "lo", "up"}).status, 0);
        // "nas" has two addresses, and these are what the tests expect when the known address is
        // dropped.
        writeFile("/etc/hosts", "127.0.0.1 localhost\n10.1.2.3 nas\n10.1.2.4 nas\n");
    }
};

// Reads the first n slots, which must be the number the call filled. They are sorted, so the tests
// do not depend on the order in which the resolver gives them.
std::vector<std::string> Filled(const ZELKNETADDR *slots, int n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.emplace_back(slots[i].szAddr);
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(ServerAddress, TheKnownAddressIsKeptWhileItAnswersElseDropped)
{
    struct Row {
        const char *what;
        const char *host, *addr;
        const char *netbiosName;  // what "-A" answers; nullptr: no name line
        int result;
        std::vector<std::string> slots;
        std::vector<std::vector<std::string>> asked;  // nmblookup's calls
    };
    // The known address is kept if the machine there answers with the host's name, in any case, or
    // if it is among the name's addresses; otherwise the name's addresses replace it. A text that
    // is not an IPv4 address is dropped without asking. When "ghost" resolves to nothing,
    // nmblookup is asked for it too, and the known address stays.
    const Row rows[] = {
        {"answers to the name", "NAS", "10.9.9.9", "nas", 1, {"10.9.9.9"},
         {{"-A", "10.9.9.9"}}},
        {"among the name's addresses", "nas", "10.1.2.4", "OTHER", 1, {"10.1.2.4"},
         {{"-A", "10.1.2.4"}}},
        {"stale", "nas", "10.7.7.7", "OTHER", 2, {"10.1.2.3", "10.1.2.4"},
         {{"-A", "10.7.7.7"}}},
        {"no NetBIOS answer", "nas", "10.7.7.7", nullptr, 2, {"10.1.2.3", "10.1.2.4"},
         {{"-A", "10.7.7.7"}}},
        {"an option as the address", "nas", "-x", "nas", 2, {"10.1.2.3", "10.1.2.4"}, {}},
        {"a name as the address", "nas", "nas", "nas", 2, {"10.1.2.3", "10.1.2.4"}, {}},
        {"the name resolves to nothing", "ghost", "10.7.7.7", "OTHER", 1, {"10.7.7.7"},
         {{"-A", "10.7.7.7"}, {"ghost"}}},
        {"no known address", "nas", "", "nas", 2, {"10.1.2.3", "10.1.2.4"}, {}},
        {"only an address", nullptr, "10.5.5.5", "nas", 1, {"10.5.5.5"}, {}},
        {"nothing", nullptr, nullptr, "nas", 0, {}, {}},
    };
    for (const Row &row : rows) {
        removeTree("/usr/zelk/bin/nmblookup");
        std::vector<std::string> status = {"Looking up status of the address"};
        if (row.netbiosName != nullptr) {
            status.push_back(std::string("\t") + row.netbiosName + "            <00> -         B <ACTIVE>");
            status.push_back("\tWORKGROUP       <00> - <GROUP> B <ACTIVE>");
        }
        ylib_testing::installNmbLookup({}, status);
        // The record of calls grows through the whole test. Those from this index on belong to the
        // current row.
        const std::size_t before = recordedCalls().size();
        ZELKNETADDR slots[4] = {};
        const int r = ZELKBkpServerAddrGet(row.host, row.addr, slots, 4);
        EXPECT_EQ(r, row.result) << row.what;
        EXPECT_EQ(Filled(slots, std::max(r, 0)), row.slots) << row.what;
        std::vector<std::vector<std::string>> asked;
        const auto calls = recordedCalls();
        for (std::size_t i = before; i < calls.size(); ++i)
            asked.push_back(calls[i].args);
        EXPECT_EQ(asked, row.asked) << row.what;
    }
    ZELKNETADDR slot{};
    // With no slot to fill the result is 0 and not an error, although the address is known.
    EXPECT_EQ(ZELKBkpServerAddrGet("nas", "10.1.2.3", nullptr, 4), 0);
    EXPECT_EQ(ZELKBkpServerAddrGet("nas", "10.1.2.3", &slot, 0), 0);
}

TEST_F(ServerAddress, NetBiosNamesAreAskedOnlyForIpv4Texts)
{
    ylib_testing::installNmbLookup({}, {"Looking up status of 10.1.2.3",
                                   "\tAVERYLONGNETBIOSNAMEX <00> -  B <ACTIVE>"});
    char name[64] = "";
    EXPECT_EQ(nmblookup_r("10.1.2.3", name, sizeof name), 0);
    EXPECT_STREQ(name, "AVERYLONGNETBIOS") << "at most 16 characters";
    // Room for four characters and the terminator. A name that is cut still gives 0.
    char small[5];
    EXPECT_EQ(nmblookup_r("10.1.2.3", small, sizeof small), 0);
    EXPECT_STREQ(small, "AVER");
    const std::size_t asked = recordedCalls().size();
    for (const char *text : {"nas", "-A", "10.1.2.3 -x", "::1", "10.1.2", ""})
        EXPECT_EQ(nmblookup_r(text, name, sizeof name), -1) << text;
    EXPECT_EQ(recordedCalls().size(), asked);
    // The program runs and answers, but no line carries a name, and that is a failure.
    ylib_testing::installNmbLookup({}, {"Looking up status of 10.1.2.3", "No reply from 10.1.2.3"});
    EXPECT_EQ(nmblookup_r("10.1.2.3", name, sizeof name), -1);
}

// ---- Folder removal ----

std::vector<std::string> gCountAsked;

// Notes each folder it is asked about and answers 1 for one whose path ends in "/b". The length is
// tested first because size() - 2 would wrap around for a shorter text and compare would throw.
int CancelAtB(const char *szFolder, unsigned long long *, unsigned long long *, void *)
{
    gCountAsked.emplace_back(szFolder);
    const std::string folder = szFolder;
    return folder.size() >= 2 && folder.compare(folder.size() - 2, 2, "/b") == 0;
}

// The count adds the regular files below the folder to the caller's
// totals: links (to a folder or a file) and other kinds add nothing, the
// folder named may be a link, and a cancel test that answers stops it.
TEST(FileCount, AddsTheRegularFilesBelowWithoutLinksAndStopsWhenCancelled)
{
    // Lies outside the tree and is reached through links alone. Its 1000 bytes would stand out in
    // the total if a link were followed.
    writeFile("/srv/keep/precious", std::string(1000, 'p'));
    writeFile("/srv/tree/top", "yy");
    writeFile("/srv/tree/a/b/file", "xxx");
    writeFile("/srv/tree/a/empty", "");
    ASSERT_EQ(symlink("/srv/keep", "/srv/tree/a/to-folder"), 0);
    ASSERT_EQ(symlink("/srv/keep/precious", "/srv/tree/a/b/to-file"), 0);
    ASSERT_EQ(mkfifo("/srv/tree/a/fifo", 0600), 0);
    ASSERT_EQ(symlink("/srv/tree", "/srv/link-to-tree"), 0);
    for (const char *folder : {"/srv/tree", "/srv/link-to-tree"}) {
        SCOPED_TRACE(folder);
        // Starting from 10 and 100 shows that the call adds. The three files have 2, 3 and 0
        // bytes, which gives 13 and 105.
        unsigned long long count = 10, bytes = 100;
        EXPECT_EQ(ZELKBkpGetFileNumberAndSize(folder, &count, &bytes, nullptr), 0);
        EXPECT_EQ(count, 13u);
        EXPECT_EQ(bytes, 105u);
    }
    unsigned long long count = 0, bytes = 0;
    EXPECT_EQ(ZELKBkpGetFileNumberAndSize("/srv/tree", &count, &bytes, CancelAtB), -1);
    // A folder is asked about before those below it, beginning with the one named, and the one
    // that answers is the last. The list is not cleared anywhere, so it fits one cancelled run.
    EXPECT_EQ(gCountAsked, (std::vector<std::string>{"/srv/tree", "/srv/tree/a", "/srv/tree/a/b"}));
    EXPECT_EQ(ZELKBkpGetFileNumberAndSize("/srv/missing", &count, &bytes, nullptr), -1);
    EXPECT_EQ(ZELKBkpGetFileNumberAndSize(nullptr, &count, &bytes, nullptr), -1);
}

TEST(RemoveDir, ALinkedFolderIsLeftAloneAndTheLinkRemoved)
{
    writeFile("/srv/keep/precious", "data");
    writeFile("/srv/tree/a/b/file", "x");
    writeFile("/srv/tree/top", "y");
    ASSERT_EQ(symlink("/srv/keep", "/srv/tree/a/to-folder"), 0);
    ASSERT_EQ(symlink("/srv/keep/precious", "/srv/tree/a/b/to-file"), 0);
    // This link names nothing, and opening the FIFO below for reading would wait for a writer.
    // Both have to be removed as entries, without being opened.
    ASSERT_EQ(symlink("/srv/nowhere", "/srv/tree/dangling"), 0);
    ASSERT_EQ(mkfifo("/srv/tree/a/fifo", 0600), 0);
    EXPECT_EQ(ZELKBkpRemoveDir("/srv/tree"), 0);
    struct stat st {};
    EXPECT_NE(lstat("/srv/tree", &st), 0);
    EXPECT_EQ(readFile("/srv/keep/precious"), "data");

    // A link given as the folder itself: the link goes, not what it names.
    ASSERT_EQ(symlink("/srv/keep", "/srv/link-to-keep"), 0);
    EXPECT_EQ(ZELKBkpRemoveDir("/srv/link-to-keep"), 0);
    EXPECT_NE(lstat("/srv/link-to-keep", &st), 0);
    EXPECT_EQ(readFile("/srv/keep/precious"), "data");

    // A folder that is not there counts as removed, while NULL is an error.
    EXPECT_EQ(ZELKBkpRemoveDir("/srv/missing"), 0);
    EXPECT_EQ(ZELKBkpRemoveDir(nullptr), -1);
}

TEST(RemoveDir, TheWorkFolderComesAndGoesInsideARootOwnedBackupFolder)
{
    char *path = ZELKBkpTmpDirCreate();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), "/tmp/backup/" + std::to_string(getpid()));
    struct stat st {};
    ASSERT_EQ(lstat("/tmp/backup", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    // Copied before the pointer is handed to ZELKBkpTmpDirRemove, so the check after the call does
    // not read path again.
    const std::string kept = path;
    // The folder has content when it is removed, so an rmdir of the top alone would not do.
    writeFile(kept + "/part/file", "x");
    EXPECT_EQ(ZELKBkpTmpDirRemove(path), 0);
    EXPECT_NE(lstat(kept.c_str(), &st), 0);
    EXPECT_EQ(ZELKBkpTmpDirRemove(nullptr), -1);
}

// ---- Remount of an encrypted share ----

using Strings = std::vector<std::string>;

// The encryption state (the two low bits of the flags); 0xFF when the share
// cannot be read.
unsigned EncStateOf(const char *name)
{
    PZELKSHARE s = nullptr;
    if (ZELKShareGet(name, &s) != 0) {
        ZELKShareFree(s);
        return 0xFFu;
    }
    const ylib_testing::Share owned(s);
    return owned->flags & ZELKSHARE_FLAG_ENC_MASK;
}

std::vector<ylib_testing::Placed> BackupEvents()
{
    // No file means no events, so a count can be taken before anything has been logged.
    if (access(ZELK_LOG_BKP_FILE, F_OK) != 0)
        return {};
    return ylib_testing::records(readFile(ZELK_LOG_BKP_FILE));
}

// "docs" encrypted with its key saved, unlocked through the eCryptfs
// stand-ins (state 2), and "plain", a share without encryption.
struct EncryptedShares {
    ylib_testing::ShareVolumes volumes;
    ylib_testing::Tools tools = ylib_testing::installEcryptfsTools();
    StandinProgram mountTool = ylib_testing::installMount();

    EncryptedShares()
    {
        setenv("USERNAME", "tester", 1);
        ylib_testing::writeShareAccounts({"alice"});
        ylib_testing::writeSmbConf("[global]\n\tworkgroup=WORKGROUP\n"
                             "[docs]\n\tpath=/volume1/docs\n\tencryption=show\n"
                             "[plain]\n\tpath=/volume1/plain\n");
        // "docs" has its stored side in this folder; /volume1/docs is the view that unlocking
        // brings up, and it is not made here.
        makeDir("/volume1/@docs@", 0777);
        makeDir("/volume1/plain", 0777);
        writeFile("/volume1/@docs@/enciphered", "xx");
        ylib_testing::writeKeyFile(std::string(ZELK_SHARE_ENC_KEY_DIR) + "/docs", "Tr1cky pass",
                          ylib_testing::md5Crypt("docs", "Qm7tVx2k"));
        Unlock();
    }
    static void Unlock()
    {
        ZELKSHAREENC r{};
        std::snprintf(r.szName, sizeof r.szName, "docs");
        std::snprintf(r.szPassphrase, sizeof r.szPassphrase, "Tr1cky pass");
        r.keyAction = ZELK_SHARE_KEY_PLAIN;
        // The return value alone is not trusted: the state is read back as well. The throw keeps a
        // test from going on with a share that is still locked.
        if (ZELKShareEncryptionAction(ZELK_SHARE_ENC_UNLOCK, &r) != 0 || EncStateOf("docs") != 2)
            throw FixtureError("docs does not unlock");
    }
};

TEST(EncShareRemount, AnUnlockedShareIsRemountedInPlaceAndLockedWhenThatFails)
{
    EncryptedShares fx;
    struct Row {
        const char *what;
        int status;  // the remount's exit status
        const char *source;
        unsigned stateAfter;
    };
    const Row rows[] = {
        {"remounted", 0, "/volume1/@docs@", 2},
        {"a source with blanks", 0, "/volume1/@docs copy@", 2},
        {"the remount fails", 32, "/volume1/@docs@", 3},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // A row whose remount fails leaves the share locked, so a row put after it has to unlock
        // it again.
        if (EncStateOf("docs") != 2)
            EncryptedShares::Unlock();
        ylib_testing::setRemountStatus(row.status);
        const std::size_t remountsBefore = ylib_testing::remounts(fx.mountTool).size();
        const std::size_t eventsBefore = BackupEvents().size();

        // The result is 0 in each row, the failing one included. The failure shows in the share's
        // state and in the event log, not in the return value.
        EXPECT_EQ(ZELKBkpEncShareRemount("docs", row.source, "/volume1/docs"), 0);

        const auto all = ylib_testing::remounts(fx.mountTool);
        const std::vector<Strings> made(all.begin() + long(remountsBefore), all.end());
        // The source with a blank has to arrive as one argument. Comparing whole calls also shows
        // that mount was asked once.
        EXPECT_EQ(made, (std::vector<Strings>{
                            {"-t", "ecryptfs", "-o", "remount", row.source, "/volume1/docs"}}));
        EXPECT_EQ(EncStateOf("docs"), row.stateAfter);
        const auto events = BackupEvents();
        if (row.status == 0) {
            EXPECT_EQ(events.size(), eventsBefore) << "a remount that worked is no event";
            continue;
        }
        ASSERT_EQ(events.size(), eventsBefore + 1);
        const ylib_testing::Record &e = events.back().record;
        EXPECT_EQ(e.eventId, ZELK_BKP_EVENT_REMOUNT_FAILED);
        EXPECT_EQ(e.level, ZELK_LOG_WARN);
        EXPECT_EQ(e.args[0], "docs");
        // The log writer keeps an empty argument as one blank.
        EXPECT_EQ((Strings{e.args[1], e.args[2], e.args[3]}), (Strings{" ", " ", " "}));
        EXPECT_FALSE(fx.tools.umount.calls().empty()) << "the plain view is taken away";
    }
}

TEST(EncShareRemount, OnlyAnUnlockedShareIsRemountedAndBadArgumentsRunNothing)
{
    EncryptedShares fx;
    struct Row {
        const char *what;
        const char *share, *source, *point;
        int result;
    };
    // A share without encryption leaves nothing to do and gives 0; the rest are errors. Source and
    // mount point must be absolute, which also keeps a text such as "-o" from being read as an
    // option by mount.
    const Row rows[] = {
        {"a share without encryption", "plain", "/volume1/@plain@", "/volume1/plain", 0},
        {"no share", nullptr, "/volume1/@docs@", "/volume1/docs", -1},
        {"no source", "docs", nullptr, "/volume1/docs", -1},
        {"no mount point", "docs", "/volume1/@docs@", nullptr, -1},
        {"an unknown share", "ghost", "/volume1/@ghost@", "/volume1/ghost", -1},
        {"an option as the source", "docs", "-o", "/volume1/docs", -1},
        {"a relative source", "docs", "x", "/volume1/docs", -1},
        {"an empty source", "docs", "", "/volume1/docs", -1},
        {"an option as the mount point", "docs", "/volume1/@docs@", "-o", -1},
        {"a relative mount point", "docs", "/volume1/@docs@", "x", -1},
    };
    // Counted after the fixture has unlocked the share, so calls made by that do not matter. No
    // row may raise the number.
    const std::size_t calls = fx.mountTool.calls().size();
    for (const Row &row : rows) {
        EXPECT_EQ(ZELKBkpEncShareRemount(row.share, row.source, row.point), row.result)
            << row.what;
        EXPECT_EQ(fx.mountTool.calls().size(), calls) << row.what << ": mount was run";
    }
    EXPECT_EQ(EncStateOf("docs"), 2u) << "a refused remount locks nothing";

    // Locked (state 3): nothing to remount, nothing to log.
    ZELKSHAREENC lock{};
    std::snprintf(lock.szName, sizeof lock.szName, "docs");
    ASSERT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_LOCK, &lock), 0);
    ASSERT_EQ(EncStateOf("docs"), 3u);
    EXPECT_EQ(ZELKBkpEncShareRemount("docs", "/volume1/@docs@", "/volume1/docs"), 0);
    EXPECT_EQ(fx.mountTool.calls().size(), calls);
    EXPECT_TRUE(BackupEvents().empty());
}

// ---- Re-indexing a restored share ----

TEST(BkpShareReindex, EachNameFormQueuesBothIndexRequestsUnlessTheShareIsLocked)
{
    ylib_testing::ShareVolumes volumes;
    ylib_testing::writeShareAccounts({"alice"});
    ylib_testing::writeSwitches({"supportfileindex", "supportphoto"});
    const char *const options = "\tmediaindex=yes\n\tfileindex=yes\n";
    ylib_testing::writeSmbConf(std::string("[global]\n\tworkgroup=WORKGROUP\n") +
                         "[photo]\n\tpath=/volume1/photo\n" + options +
                         "[vault]\n\tpath=/volume1/vault\n\tencryption=yes\n" + options +
                         "[docs]\n\tpath=/volume1/docs\n\tencryption=show\n" + options);
    for (const char *share : {"photo", "vault", "docs"}) {
        makeDir(std::string("/volume1/") + share, 0777);
        makeDir(std::string("/volume1/@eaDir/") + share, 0777);
    }
    // The table below rests on these two states. Here the configuration alone gives them:
    // "encryption=yes" reads as 2, unlocked, and "encryption=show" as 3, locked.
    ASSERT_EQ(EncStateOf("vault"), 2u);
    ASSERT_EQ(EncStateOf("docs"), 3u);
    const StandinProgram indexer = ylib_testing::indexer();
    // The text "(none)" keeps an absent queue apart from one that is there but empty.
    const auto queueOf = [](const std::string &share) {
        const std::string queue = "/volume1/@eaDir/" + share + "/ZELK@file_index_queue";
        return access(queue.c_str(), F_OK) == 0 ? readFile(queue) : std::string("(none)");
    };

    // The row holds just the pointer, so the string is declared here and lives as long as the
    // table.
    const std::string tooLong(ZELK_SHARE_KEY_MAX, 'n');
    struct Row {
        const char *what;
        const char *name;
        int result;
        const char *share;  // whose requests are queued; nullptr: none
    };
    // A name between two "@" stands for the share without them, even for "photo", which is not
    // encrypted. A locked share gives 0 with nothing queued; a name that leads to no share gives
    // -1.
    const Row rows[] = {
        {"a plain name", "photo", 0, "photo"},
        {"the encrypted form of a name", "@photo@", 0, "photo"},
        {"an unlocked encrypted share", "@vault@", 0, "vault"},
        {"a locked encrypted share", "@docs@", 0, nullptr},
        {"a locked share by its plain name", "docs", 0, nullptr},
        {"an unknown share", "ghost", -1, nullptr},
        {"an unknown encrypted form", "@ghost@", -1, nullptr},
        {"only the marker", "@", -1, nullptr},
        {"a name too long for a share", tooLong.c_str(), -1, nullptr},
        {"no name", nullptr, -1, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // A queue left by an earlier row would look like a request of this one.
        for (const char *share : {"photo", "vault", "docs"})
            unlink(("/volume1/@eaDir/" + std::string(share) + "/ZELK@file_index_queue").c_str());
        const std::size_t before = indexer.calls().size();

        EXPECT_EQ(ZELKBkpShareReindex(row.name), row.result);

        std::vector<Strings> ran;
        const auto calls = indexer.calls();
        for (std::size_t i = before; i < calls.size(); ++i)
            ran.push_back(calls[i].args);
        // All three queues are looked at in each row, so a request that lands with the wrong share
        // shows as well.
        for (const char *share : {"photo", "vault", "docs"}) {
            const bool queued = row.share != nullptr && std::string(row.share) == share;
            EXPECT_EQ(queueOf(share), queued ? "R:\n" : "(none)") << share;
        }
        // The second request is a run of the indexer on the share's folder: "photo" and "@photo@"
        // both lead to /volume1/photo.
        if (row.share == nullptr)
            EXPECT_EQ(ran, std::vector<Strings>{});
        else
            EXPECT_EQ(ran, (std::vector<Strings>{{"-A", std::string("/volume1/") + row.share}}));
    }
}

}  // namespace
