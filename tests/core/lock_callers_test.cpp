// The callers of the named locks against another process that holds a
// conflicting lock and never lets go: each operation gives up after its own
// time-out with 0x0400, never waits inside flock(), and leaves the stores as
// they were.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testing/preload/devices_control.h"
#include "testing/support/fixtures/accounts.h"
#include "testing/support/fixtures/share_volumes.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/lock_holder.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_devices.h"
#include "testing/support/sweeps/shared_path_cases.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_info.h"
#include "ylib_list.h"
#include "ylib_lock.h"
#include "ylib_mresult.h"
#include "zelk_group.h"
#include "zelk_service.h"
#include "zelk_share.h"
#include "zelk_space.h"
#include "zelk_time.h"
#include "zelk_user.h"
#include "zelk_wins.h"

namespace {

using namespace ylib_testing;

// Every file an operation of the table could change.
const char *const kStores[] = {
    "/etc/passwd", "/etc/shadow", "/etc/zelkuser.conf", "/usr/zelk/etc/private/smbpasswd",
    "/etc/zelkappprivilege.conf", "/etc/group", "/etc/group_desc", ZELK_SMB_CONF,
    ZELK_SMB_CONF ".bak", "/usr/zelk/etc/share_right.map", "/etc/zelkinfo.conf",
    "/tmp/space/space_mapping.xml", "/etc/TZ", "/etc/sysconfig/clock"};

// Maps each store to its mode and text or to "<absent>", so two snapshots differ when a store was
// edited, created, removed or given another mode. lstat() does not follow links, so a link put in
// place of a file shows in the mode.
std::map<std::string, std::string> snapshot()
{
    std::map<std::string, std::string> files;
    for (const char *path : kStores) {
        struct stat st {};
        files[path] = lstat(path, &st) != 0 ? "<absent>"
                                            : std::to_string(st.st_mode) + ":" + readFile(path);
    }
    // Folders count by presence alone. They belong to the share to create, the share to delete and
    // the user to create.
    for (const char *folder : {"/volume1/music", "/volume1/video", "/var/services/homes/carol"}) {
        struct stat st {};
        files[folder] = lstat(folder, &st) == 0 ? "<there>" : "<absent>";
    }
    return files;
}

// The operation's result with the error code it left, kept across the
// release of what the call was handed.
long keepingCode(long result, const std::function<void()> &release)
{
    // The operation has already run, since arguments are evaluated before the body. The release
    // may replace its error code, so the code is read first and put back afterwards.
    const int code = YLIBCErrorGetCode();
    release();
    YLIBCErrorSetCode(code);
    return result;
}

// Tries to create carol: the NULL old name asks for a new user. A failed set-up gives -2, which no
// row of the table expects, so it cannot pass for a refused lock.
long userBatch()
{
    PZELKUSER u = nullptr;
    if (ZELKUserAlloc(&u, "carol", "secret", 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr, nullptr, nullptr,
                      -1, 0, nullptr) != 0)
        return -2;
    const char *oldName[] = {nullptr};
    PYLIBMRESULT r = YLIBCMResultAlloc();
    // Captured by reference, so the release sees r and u as they are after the call, which is
    // handed their addresses.
    return keepingCode(ZELKUserSetMulti(oldName, &u, 1, &r), [&] {
        YLIBCMResultFree(r);
        ZELKUserFree(u);
    });
}

long privilegeChange()
{
    PYLIBSZLIST list = YLIBCSzListAlloc(256);
    if (list == nullptr || YLIBCSzListPush(&list, "ftp") < 0)
        return -2;
    const char *names[] = {"alice"};
    // Filled only after the push, which may have moved the list and changed the pointer.
    const PYLIBSZLIST lists[] = {list};
    return keepingCode(ZELKUserPrivilegeSet(names, lists, 1), [&] { YLIBCSzListFree(list); });
}

// The NULL old name asks for a new group, with alice, whose account the test writes, as its
// member.
long groupCreate()
{
    PZELKGROUP g = nullptr;
    const char *members[] = {"alice", nullptr};
    if (ZELKGroupAlloc2(&g, "team", 0xFFFFFFFFu, members) != 0)
        return -2;
    return keepingCode(ZELKGroupSet(nullptr, g), [&] { ZELKGroupFree(g); });
}

long userRead()
{
    PZELKUSER u = nullptr;
    return keepingCode(ZELKUserGet("alice", &u), [&] { ZELKUserFree(u); });
}

long domainEdit()
{
    char domain[] = "WORKGROUP", user[] = "", password[] = "";
    ZELKWINJOIN leave{};
    leave.mode = 0;
    leave.szDomain = domain;
    leave.szUser = user;
    leave.szPasswd = password;
    return ErrWINISmbConfModify1(&leave, 0, 0);
}

// The test's configuration has no share "music", so there is one to add; "video", which the
// deletion and the read use, is in it.
long shareCreate()
{
    const ylib_testing::ShareSpec spec{.name = "music", .path = "/volume1/music"};
    ZELKSHARE t = spec.templ();
    return ZELKShareSet(nullptr, &t, nullptr);
}

long shareDelete()
{
    const char *names[] = {"video"};
    PYLIBMRESULT r = YLIBCMResultAlloc();
    return keepingCode(ZELKShareDelete(names, 1, 1, &r), [&] { YLIBCMResultFree(r); });
}

long shareRead()
{
    PZELKSHARE share = nullptr;
    return keepingCode(ZELKShareGet("video", &share), [&] { ZELKShareFree(share); });
}

long shareList()
{
    PYLIBSZLIST list = YLIBCSzListAlloc(256);
    return keepingCode(ZELKShareEnum(&list, ZELK_SHARE_KIND_ALL), [&] { YLIBCSzListFree(list); });
}

// One operation and the lock set against it. held is the weakest lock that conflicts: a shared one
// for the writers, an exclusive one for the readers. An exclusive lock against a writer would
// prove less, because it would also stop a writer that wrongly asked for a shared lock.
struct TimeOutRow {
    const char *what;
    uint32_t held;                // what the other process holds
    std::function<long()> call;   // the operation
    long failed;                  // what it answers without the lock
    int seconds;                  // its time-out
};

// Gives each row a lock holder of its own and then checks that the call ended, failed with the
// lock's code, asked for pauses that add up to its time-out and changed no store.
TEST(NamedLockCallers, EachGivesUpAfterItsTimeOutWhileAnotherProcessKeepsTheLock)
{
    ylib_testing::ShareVolumes volumes;
    ylib_testing::writeShareAccounts({"alice"});
    ylib_testing::writeSmbConf("[global]\n\tworkgroup=WORKGROUP\n\tsecurity=user\n"
                         "[video]\n\tpath=/volume1/video\n\tftp write only=yes\n");
    makeDir("/volume1/video", 0777);
    makeDir("/var/services/homes");
    makeDir(ZELK_PRIVATE_DIR);
    // A join's backup that the restore would put back.
    writeFile(ZELK_SMB_CONF ".bak", "[global]\n\tworkgroup=OLD\n");
    // runsamba is "yes", so the 0 expected from the file service switch cannot be mistaken for a
    // stored "no".
    writeFile("/etc/zelkinfo.conf",
              "codepage=\"utf8\"\nrunsamba=\"yes\"\ntimezone=\"Amsterdam\"\n");
    // Confirms the starting point: "video" is there to read and delete, and "music" is still to be
    // created.
    ASSERT_EQ(ylib_testing::sambaPaths(),
              (std::map<std::string, std::string>{{"video", "/volume1/video"}}));

    constexpr uint32_t SH = YLIB_LOCK_SH, EX = YLIB_LOCK_EX;
    const TimeOutRow rows[] = {
        {"user batch", YLIB_LOCK_PW | SH, userBatch, -1, 5},
        {"privilege change", YLIB_LOCK_SMB | SH, privilegeChange, -1, 5},
        {"group change", YLIB_LOCK_GR | SH, groupCreate, -1, 5},
        {"user read", YLIB_LOCK_PW | EX, userRead, -1, 5},
        {"domain admin groups", YLIB_LOCK_SMB | SH,
         [] { return long{ZELKGroupAddDomainAdminGroup()}; }, -1, 10},
        {"domain section edit", YLIB_LOCK_SMB | SH, domainEdit, -1, 10},
        {"join restore", YLIB_LOCK_SMB | SH, [] { return long{WINIRestoreFiles()}; }, -1, 10},
        {"file service switch", YLIB_LOCK_ZELKINFO | EX,
         [] { return long{BlZELKWinSambaEnabled()}; }, 0, 10},
        {"share creation", YLIB_LOCK_SMB | SH, shareCreate, -1, 5},
        {"share deletion", YLIB_LOCK_SMB | SH, shareDelete, -1, 5},
        {"share read", YLIB_LOCK_SMB | EX, shareRead, -1, 5},
        {"share listing", YLIB_LOCK_SMB | EX, shareList, -1, 5},
        {"write-only shares step", YLIB_LOCK_SMB | SH,
         [] { return long{UpdateConvertFTPWriteOnly()}; }, -1, 5},
        {"space map", YLIB_LOCK_SPACE | SH,
         [] { return long{SpaceMapFilesWrite(nullptr, nullptr)}; }, -1, 50},
        {"system key", YLIB_LOCK_ZELKINFO | SH,
         [] { return long{YLIBCINFOSetKeyValue("hostname", "box")}; }, -1, 5},
        {"time zone", YLIB_LOCK_ZELKINFO | SH, [] { return long{ZELKZoneSet("London", 0)}; }, -1,
         5},
        {"service control", YLIB_LOCK_SRVMGR | SH,
         [] { return long{YLIBNetService(ZELK_SERVICE_CRON, ZELK_SERVICE_RELOAD, nullptr)}; }, -1,
         5},
    };
    for (const TimeOutRow &row : rows) {
        SCOPED_TRACE(row.what);
        // With YLIB_LOCK_NB the holder gets the lock at once or not at all, and held() tells
        // which.
        LockHolder holder(row.held | YLIB_LOCK_NB, false);
        ASSERT_TRUE(holder.held());
        // Taken just before the call and with the lock already held, so that a difference
        // afterwards comes from the call.
        const auto before = snapshot();
        // Emptied for each row, because the total read below must hold the pauses of this call
        // alone.
        ylib_testing::clearTrace();
        ChildEnd end;
        {
            // The lock's pauses return at once and the trace keeps the time
            // each was given; a request that waits inside flock() never
            // returns and is killed at the deadline.
            ylib_testing::TimedWaitsSkipped noWait;
            // The deadline is real time, while the skipped pauses take next to none, so a call
            // that gives up properly ends long before it.
            end = endsWithin(row.call, std::chrono::seconds(row.seconds + 1));
        }
        // Comes before the checks, since a failed ASSERT leaves the test at once.
        holder.Kill();
        ASSERT_TRUE(end.finished) << "still waiting for the lock";
        EXPECT_EQ(end.result, row.failed);
        // Tells a lock that was not granted from other failures, which could give the same result.
        EXPECT_EQ(end.code, 0x0400u) << std::hex << end.code;
        // The pauses asked for must reach the time-out and stay less than a second beyond it: from
        // 5,000,000 to 5,999,999 microseconds for a row of 5 seconds.
        const unsigned long long waitedUs = ylib_testing::tracedTimedWaits().totalUs;
        EXPECT_GE(waitedUs, row.seconds * 1'000'000ull);
        EXPECT_LT(waitedUs, (row.seconds + 1) * 1'000'000ull);
        EXPECT_EQ(snapshot(), before);
    }
}

// What one writer saw: its calls, the lock failures among them, any other
// failure, and the state the stores must show for what it owns (shares by
// name with their comment, or "-" when deleted; users with their full name).
struct WriterReport {
    int calls = 0;
    int lockFailures = 0;
    std::vector<std::string> otherFailures;
    std::map<std::string, std::string> shares;
    std::map<std::string, std::string> users;
};

// Turns a report into text for the pipe: two lines with the counts, then one line per record, led
// by F, S or U. Names must hold no blank and no field a line break, or decodeReport would split
// them in the wrong place; comments and full names may hold blanks.
std::string encodeReport(const WriterReport &r)
{
    std::string out = std::to_string(r.calls) + "\n" + std::to_string(r.lockFailures) + "\n";
    for (const auto &f : r.otherFailures)
        out += "F " + f + "\n";
    for (const auto &[name, comment] : r.shares)
        out += "S " + name + " " + comment + "\n";
    for (const auto &[name, full] : r.users)
        out += "U " + name + " " + full + "\n";
    return out;
}

// Reverses encodeReport. The text must not be empty, because stoi() throws when a count is
// missing, so the caller has to turn away an empty report first.
WriterReport decodeReport(const std::string &text)
{
    WriterReport r;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    r.calls = std::stoi(line);
    std::getline(in, line);
    r.lockFailures = std::stoi(line);
    while (std::getline(in, line)) {
        // The search starts behind the letter and its blank. In "S w0s1 r7" it finds position 6,
        // which gives the key "w0s1" and the value "r7". Failure lines ignore this split and keep
        // their whole text.
        const auto blank = line.find(' ', 2);
        const std::string key = line.substr(2, blank - 2);
        const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (line[0] == 'F')
            r.otherFailures.push_back(line.substr(2));
        else if (line[0] == 'S')
            r.shares[key] = value;
        else
            r.users[key] = value;
    }
    return r;
}

// Counts one call: a lock failure changes nothing, any other failure is
// reported.
bool counted(WriterReport &r, int result, const std::string &what)
{
    // Each writer comes here once per round, so the number of calls also limits the rounds. True
    // means success, and only then does a writer record the new state; after a failure it goes on
    // expecting the old one.
    ++r.calls;
    if (result == 0)
        return true;
    // Lock time-outs are only counted, since the test accepts a small share of them. Other
    // failures are kept as text, and one of them is enough to fail the test.
    if (YLIBCErrorGetCode() == 0x0400)
        ++r.lockFailures;
    else
        r.otherFailures.push_back(what + " 0x" + std::to_string(YLIBCErrorGetCode()));
    return false;
}

// Creates, changes and deletes three shares of its own, round after round.
void shareWriter(int id, WriterReport &r, const std::function<bool()> &going)
{
    // The id in the name keeps the writers apart, and the round in the comment makes each change
    // different, so a lost update shows as an older comment.
    for (int round = 0; going(); ++round) {
        const std::string name = "w" + std::to_string(id) + "s" + std::to_string(round % 3);
        const std::string comment = "r" + std::to_string(round);
        const auto known = r.shares.find(name);
        // A deleted share stays in the map under "-", so being listed is not enough. The comments
        // written here begin with "r" and cannot be confused with that mark.
        const bool present = known != r.shares.end() && known->second != "-";
        // Names repeat every 3 rounds and deletions every 4, so each share gets its turn. If all
        // calls succeed, rounds 0 to 2 create the shares, round 3 deletes s0, round 6 creates it
        // again, round 7 deletes s1 and round 11 deletes s2.
        if (present && round % 4 == 3) {
            const char *names[] = {name.c_str()};
            PYLIBMRESULT m = YLIBCMResultAlloc();
            const int result = ZELKShareDelete(names, 1, 0, &m);
            YLIBCMResultFree(m);
            if (counted(r, result, "delete " + name))
                r.shares[name] = "-";
            continue;
        }
        const ylib_testing::ShareSpec spec{.name = name, .comment = comment,
                                     .path = "/volume1/" + name};
        ZELKSHARE t = spec.templ();
        // The old name asks for a change of the existing share, NULL for a new one. Which is right
        // depends on the last successful call, so a failed creation is tried as a creation again.
        if (counted(r, ZELKShareSet(present ? name.c_str() : nullptr, &t, nullptr),
                    "set " + name))
            r.shares[name] = comment;
    }
}

// Changes the lists and flags of the share "common", round after round.
void listWriter(WriterReport &r, const std::function<bool()> &going)
{
    // One writer alone changes "common", so the comment of its last successful call is the one
    // that must be found at the end.
    for (int round = 0; going(); ++round) {
        const std::string comment = "lists" + std::to_string(round);
        // The periods differ so that the settings change in many combinations: bob is denied every
        // third round, alice moves between the write list in even rounds and the read list in odd
        // ones, browseable alternates between 0 and 1, and ftpDisable runs from 0 to 7.
        const ylib_testing::ShareSpec spec{.name = "common", .comment = comment,
                                     .path = "/volume1/common",
                                     .deny = round % 3 == 0 ? "bob" : "",
                                     .write = round % 2 == 0 ? "alice" : "",
                                     .read = round % 2 == 1 ? "alice,@users" : "",
                                     .browseable = round % 2, .ftpDisable = round % 8};
        ZELKSHARE t = spec.templ();
        if (counted(r, ZELKShareSet("common", &t, nullptr), "lists"))
            r.shares["common"] = comment;
    }
}

// Creates three users of its own in one batch, then renames their full
// names batch after batch.
void userWriter(int id, WriterReport &r, const std::function<bool()> &going)
{
    for (int round = 0; going(); ++round) {
        std::vector<std::string> names, fulls;
        std::vector<PZELKUSER> users;
        std::vector<const char *> oldNames;
        // Both vectors are filled before the loop below takes c_str() pointers from them; growing
        // them later could move the strings and leave those pointers dangling.
        for (int k = 0; k < 3; ++k) {
            names.push_back("w" + std::to_string(id) + "u" + std::to_string(k));
            fulls.push_back("Round" + std::to_string(round));
        }
        // The map gets its three users at the first success. Until then each round tries to create
        // them, and from then on it passes their names as old names, which makes the batch a
        // change.
        const bool created = r.users.size() == names.size();
        for (size_t k = 0; k < names.size(); ++k) {
            PZELKUSER u = nullptr;
            ZELKUserAlloc(&u, names[k].c_str(), "secret", 0xFFFFFFFFu, 0xFFFFFFFFu,
                          fulls[k].c_str(), nullptr, nullptr, -1, 0, nullptr);
            users.push_back(u);
            oldNames.push_back(created ? names[k].c_str() : nullptr);
        }
        PYLIBMRESULT m = YLIBCMResultAlloc();
        const int result = ZELKUserSetMulti(oldNames.data(), users.data(),
                                            static_cast<int>(users.size()), &m);
        // The batch counts as one call, so its three users are recorded together or not at all.
        if (counted(r, result, "user batch"))
            for (size_t k = 0; k < names.size(); ++k)
                r.users[names[k]] = fulls[k];
        YLIBCMResultFree(m);
        for (PZELKUSER u : users)
            ZELKUserFree(u);
    }
}

// The writers side by side, each in a process of its own, until each has
// made its calls (the same work on a fast machine as on a slow one) or the
// time is up; an empty text for a writer that did not report in time.
using WriterLoop = std::function<void(WriterReport &, const std::function<bool()> &)>;
// Returns the texts in the order of the writers, so an index stands for the same writer in both
// vectors.
std::vector<std::string> runWriters(const std::vector<WriterLoop> &writers, int calls,
                                    std::chrono::seconds length)
{
    // Fixed before the first fork, so the writers share one deadline however late each of them
    // starts.
    const auto end = std::chrono::steady_clock::now() + length;
    std::vector<std::pair<pid_t, int>> children;
    // Output still in the stdio buffers would be copied into each child and could be printed more
    // than once.
    std::fflush(nullptr);
    for (const auto &writer : writers) {
        int out[2];
        if (pipe(out) != 0)
            throw FixtureError("pipe");
        const pid_t pid = fork();
        if (pid == 0) {
            close(out[0]);
            // The child fills its own copy of memory, which the parent cannot see, so the report
            // has to travel through the pipe.
            WriterReport r;
            writer(r, [&] { return r.calls < calls && std::chrono::steady_clock::now() < end; });
            const std::string text = encodeReport(r);
            const bool sent = write(out[1], text.data(), text.size()) ==
                              static_cast<ssize_t>(text.size());
            // _exit() skips the exit handlers and buffers inherited from the test program, which
            // belong to the parent.
            _exit(sent ? 0 : 1);
        }
        // The parent sees the end of the report only when no process has the write end open.
        // Closing it before the next fork also keeps later writers from inheriting it.
        close(out[1]);
        children.emplace_back(pid, out[0]);
    }
    // A call in progress at the end still finishes; one that hangs does not
    // hold the test up past this.
    const auto limit = end + std::chrono::seconds(60);
    std::vector<std::string> texts;
    // The pipes are read one after another against a common limit; a report that is ready early
    // waits in its pipe until its turn.
    for (const auto &[pid, fd] : children) {
        std::string text;
        char buf[4096];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                limit - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            // poll() gives 0 when the time is up and -1 on an error, and both count as a writer
            // that did not report.
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) {
                // Half a report would yield wrong expectations, so what was read is dropped and
                // the empty text marks the failure.
                text.clear();
                kill(pid, SIGKILL);
                break;
            }
            const ssize_t n = read(fd, buf, sizeof buf);
            // The end of file comes once the child has closed its end, normally by exiting after
            // the report.
            if (n <= 0)
                break;
            text.append(buf, static_cast<size_t>(n));
        }
        close(fd);
        // Collects the child, killed or not, so that no zombie is left behind.
        waitpid(pid, nullptr, 0);
        texts.push_back(text);
    }
    return texts;
}

// Each share and user belongs to one writer, so the last success in that writer's report is the
// state the stores must end in, whatever the order among the writers. The files are shared,
// though: a writer that saved a stale copy would wipe out another's entry, and the comparisons at
// the end would show it.
TEST(NamedLockCallers, SixWritersSideBySideLoseNoUpdateAndLeaveTheStoresAgreeing)
{
    ylib_testing::ShareVolumes volumes;
    ylib_testing::writeShareAccounts({"alice", "bob"});
    ylib_testing::writeSmbConf("[global]\n\tworkgroup=WORKGROUP\n"
                         "[common]\n\tpath=/volume1/common\n\tcomment=start\n");
    makeDir("/volume1/common", 0777);
    makeDir("/var/services/homes");
    writeFile(ZELK_STANDIN_NO_PAUSE, "");
    writeFile("/etc/zelkinfo.conf", "codepage=\"utf8\"\nhostname=\"box\"\n");

    std::vector<WriterLoop> writers;
    for (int id = 0; id < 3; ++id)
        writers.push_back([id](WriterReport &r, const auto &going) { shareWriter(id, r, going); });
    for (int id = 0; id < 2; ++id)
        writers.push_back([id](WriterReport &r, const auto &going) { userWriter(id, r, going); });
    writers.push_back([](WriterReport &r, const auto &going) { listWriter(r, going); });
    // The writers make at most 250 calls each, 1500 together, within 12 seconds; a call still
    // running then has 60 more seconds to end.
    const auto texts = runWriters(writers, 250, std::chrono::seconds(12));

    // "common" exists before the writers start and keeps this comment until its writer reports a
    // success.
    std::map<std::string, std::string> shareState{{"common", "start"}};
    std::map<std::string, std::string> userState;
    int calls = 0, lockFailures = 0;
    for (size_t w = 0; w < texts.size(); ++w) {
        SCOPED_TRACE("writer " + std::to_string(w));
        ASSERT_FALSE(texts[w].empty()) << "did not end in time";
        const WriterReport r = decodeReport(texts[w]);
        // A writer that never got the lock would leave nothing to compare, so at least one call
        // must get past it.
        EXPECT_GT(r.calls - r.lockFailures, 0);
        EXPECT_EQ(r.otherFailures, std::vector<std::string>{});
        calls += r.calls;
        lockFailures += r.lockFailures;
        for (const auto &[name, comment] : r.shares)
            shareState[name] = comment;
        // insert() keeps an entry that is already there, which does not matter here, as the names
        // carry the writer's id and do not meet.
        userState.insert(r.users.begin(), r.users.end());
    }
    // The check that follows allows one lock failure in twenty calls, which is 75 if all 1500 were
    // made.
    std::printf("%d calls, %d lock failures (0x0400)\n", calls, lockFailures);
    // The retries serve waiting callers about as well as a blocking request.
    EXPECT_LE(lockFailures * 20, calls);

    // Every successful call shows in the share records ...
    std::map<std::string, std::string> records;
    {
        PYLIBSZLIST list = YLIBCSzListAlloc(1024);
        ASSERT_GE(ZELKShareEnum(&list, ZELK_SHARE_KIND_ALL), 0);
        for (int i = 0; i < list->nItem; ++i) {
            const char *name = YLIBCSzListGet(list, i);
            ylib_testing::Share share = ylib_testing::getShare(name);
            ASSERT_TRUE(share) << name;
            records[name] = share->szComment;
        }
        YLIBCSzListFree(list);
    }
    // Shares marked "-" are left out. Comparing whole maps then also catches a deleted share that
    // came back and one that nobody made.
    std::map<std::string, std::string> expected;
    for (const auto &[name, comment] : shareState)
        if (comment != "-")
            expected[name] = comment;
    EXPECT_EQ(records, expected);
    // ... and Samba reads the same shares from its configuration.
    const auto parsed = run({"testparm", "-s", ZELK_SMB_CONF});
    ASSERT_EQ(parsed.status, 0) << parsed.err;
    auto sections = ylib_testing::testparmSections(parsed.out);
    // The global section is not a share and has no counterpart in the expected map.
    sections.erase("global");
    std::map<std::string, std::string> samba;
    for (const auto &[name, keys] : sections) {
        const auto comment = keys.find("comment");
        // The writer quotes the comment; testparm prints it as written.
        std::string text = comment == keys.end() ? "" : comment->second;
        // Turns "r12" with its quotes into r12. The length check keeps a lone quote from being
        // taken for both ends, which would make the new length wrap around.
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
            text = text.substr(1, text.size() - 2);
        samba[name] = text;
        // The writers derive each path from the share's name, so a path that does not match would
        // mean that two shares were mixed up.
        const auto path = keys.find("path");
        EXPECT_EQ(path == keys.end() ? "" : path->second, "/volume1/" + name);
    }
    EXPECT_EQ(samba, expected);
    {
        // Which round of the list writer came last is not known here, so the record and Samba's
        // reading are compared with each other and not with a fixed value.
        const ylib_testing::Share common = ylib_testing::getShare("common");
        ASSERT_TRUE(common);
        const auto &keys = sections["common"];
        const auto value = [&](const char *key) {
            const auto at = keys.find(key);
            return at == keys.end() ? std::string() : at->second;
        };
        // testparm prints only what differs from Samba's defaults.
        EXPECT_EQ(value("browseable") == "No", common->browseable == 0);
    }

    // The users of every successful batch, with the last full name given.
    for (const auto &[name, full] : userState) {
        // Reads each user back through the library, so a batch that reported success but was
        // overwritten by the other user writer fails here.
        PZELKUSER u = nullptr;
        ASSERT_EQ(ZELKUserGet(name.c_str(), &u), 0) << name;
        EXPECT_STREQ(u->szFullName, full.c_str()) << name;
        ZELKUserFree(u);
    }
    // Checks that the two files still agree with each other. -r keeps the tool from changing what
    // it checks, as it does for grpck below.
    const auto pwck = run({"pwck", "-qr", "/etc/passwd", "/etc/shadow"});
    EXPECT_EQ(pwck.status, 0) << pwck.out << pwck.err;
    const auto grpck = run({"grpck", "-r", "/etc/group"});
    EXPECT_EQ(grpck.status, 0) << grpck.out << grpck.err;
    EXPECT_TRUE(ylib_testing::noDumpTemporaries());
    struct stat st {};
    // lstat() must fail: a temporary configuration still there would mean that a writer did not
    // finish its replacement.
    EXPECT_NE(lstat(ZELK_SMB_CONF ".tmp", &st), 0);
}

}  // namespace
