// Every file the library locks with flock that another user can open:
// another user holds the file's lock for good, and root's operation on it
// still finishes within its time-out and does its work.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/support/fixtures/notify.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/planting.h"
#include "testing/support/standins/index_standins.h"
#include "testing/support/sweeps/shared_path_cases.h"
#include "updt_report.h"
#include "updt_steps.h"
#include "zelk_autoblock.h"
#include "zelk_backup.h"
#include "zelk_index.h"

namespace {

using namespace ylib_testing;

// Another user's process that opened path for reading and holds its
// exclusive flock until the test ends.
class OthersLock {
public:
    // The constructor returns after the child has reported over the ready pipe, so held() is final
    // by then. go_ carries no data: its closing is the signal to let go. If a pipe cannot be made,
    // pid_ stays -1 and held() is false.
    explicit OthersLock(const std::string &path)
    {
        int ready[2];
        if (pipe(ready) != 0 || pipe(go_) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            // The child drops its own copy of the write end; with it open, its read on go_ would
            // never see the end of the pipe.
            close(go_[1]);
            close(ready[0]);
            char c = 'n';
            if (becomeOtherUser()) {
                // flock grants LOCK_EX on a descriptor opened for reading, so read permission is
                // enough to block others. The descriptor is left open on purpose: the lock lasts
                // as long as it does.
                const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
                if (fd >= 0 && flock(fd, LOCK_EX) == 0)
                    c = 'y';
            }
            // The report goes out whether or not the lock was taken, so the parent is not left
            // waiting. The read then blocks until the parent closes go_[1] and returns 0, which is
            // the normal way out; the exit drops the lock.
            if (write(ready[1], &c, 1) != 1 || read(go_[0], &c, 1) < 0)
                _exit(1);
            _exit(0);
        }
        // Without this close, a child that died before reporting would leave the parent's read
        // below blocked, since the parent itself would still hold a write end.
        close(ready[1]);
        close(go_[0]);
        char c = 'n';
        held_ = read(ready[0], &c, 1) == 1 && c == 'y';
        close(ready[0]);
    }
    ~OthersLock()
    {
        // Closing the pipe wakes the child, and the wait makes sure it has exited, and its lock is
        // gone, before the next row begins.
        if (pid_ > 0) {
            close(go_[1]);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    int go_[2] = {-1, -1};
    bool held_ = false;
};

// One locked file: setup prepares it, operation runs while the other user holds the lock, and done
// looks at the result afterwards.
struct Row {
    const char *name;
    std::string path;
    std::function<void()> setup;
    std::function<long()> operation;
    int seconds;  // the operation's own time-out
    std::function<std::string()> done;  // empty when the work is there
};

// Returns an empty string on success and the file's content otherwise, so that a failed comparison
// with "" prints what was really there.
std::string Holds(const std::string &path, const std::string &text)
{
    const std::string got = readFile(path);
    return got.find(text) != std::string::npos ? std::string() : path + " lacks " + text + ": " + got;
}

TEST(FlockedFiles, AnotherUsersLockHoldsNoOperationUpNorStopsItsWork)
{
    const Row rows[] = {
        {"backup working list", ZELK_BKP_SHARE_WORKING_LIST,
         [] {
             makeDir("/tmp/backup", 0755);
             writeFile(ZELK_BKP_SHARE_WORKING_LIST, "[photo]\n", 0644);
         },
         [] { return markBackingUp("music"); }, 30,
         [] {
             // The list starts as 0644, which lets the other user in; afterwards the group and
             // other bits must all be clear, and the new entry must be there too.
             struct stat st {};
             if (stat(ZELK_BKP_SHARE_WORKING_LIST, &st) != 0 || (st.st_mode & 077) != 0)
                 return std::string("the list is open to others");
             return Holds(ZELK_BKP_SHARE_WORKING_LIST, "backingup");
         }},
        {"file-index queue", ylib_testing::kPhotoIndexQueue,
         [] {
             // The other user stays known to the name service.
             const std::string uid = std::to_string(otherUid()), gid = std::to_string(otherGid());
             ylib_testing::writeShareAccounts({"alice"});
             // The lines are appended to what the file holds by now, so the accounts written just
             // before stay.
             writeFile("/etc/passwd", readFile("/etc/passwd") + "nobody:x:" + uid + ":" + gid +
                                          "::/nonexistent:/sbin/nologin\n");
             writeFile("/etc/group", readFile("/etc/group") + "nogroup:x:" + gid + ":\n");
             ylib_testing::writeSmbConf("[photo]\n\tpath=/volume1/photo\n\tfileindex=yes\n");
             ylib_testing::writeSwitches({"supportfileindex"});
             makeDir("/volume1/photo");
             makeDir("/volume1/@eaDir/photo", 0777);
             writeFile(ylib_testing::kPhotoIndexQueue, "", 0755);
         },
         [] { return long{ZELKFIndexAdd("/volume1/photo/a", nullptr, 1)}; }, 15,
         [] { return Holds(ylib_testing::kPhotoIndexQueue, "a:a\n"); }},
        {"deny file", ZELK_AUTOBLOCK_FILE,
         [] {
             writeFile("/etc/zelkinfo.conf", "autoblock_attempts=\"10\"\nautoblock_attempt_min=\"5\"\n"
                                             "autoblock_expriedday=\"1\"\nlanguage=\"enu\"\n");
             ylib_testing::Setup setup;
             setup.syncedFilter = "AutoBlockAdd=\"\"\n";
             ylib_testing::installNotifyStandins(setup);
             writeFile(ZELK_AUTOBLOCK_FILE, "", 0644);
         },
         [] { return long{ZELKAutoBlockIPAdd("192.0.2.7")}; }, 30,
         [] { return Holds(ZELK_AUTOBLOCK_FILE, "192.0.2.7"); }},
        {"login-fail list", "/tmp/login_fail.list",
         // One record of the old layout: an address and a time.
         [] { writeFile("/tmp/login_fail.list", std::string("\xC0\x00\x02\x07\x00\x00\x00\x01", 8), 0644); },
         [] { return long{UpdateIPsdenyforIPv6()}; }, 30,
         [] {
             // The planted record is 8 bytes long, so a size of 44 shows that the file was
             // rewritten and not just left alone.
             struct stat st {};
             return stat("/tmp/login_fail.list", &st) == 0 && st.st_size == 44
                        ? std::string()
                        : std::string("the list was not converted");
         }},
        {"progress file", UPDT_PROGRESS_FILE, [] { writeFile(UPDT_PROGRESS_FILE, "P:60:      ", 0644); },
         [] { return long{UPDTSetProgress('P', 70)}; }, 1,
         [] { return Holds(UPDT_PROGRESS_FILE, "P:70:"); }},
        {"message file", UPDT_MESSAGE_FILE, [] { writeFile(UPDT_MESSAGE_FILE, std::string(40, '#'), 0644); },
         [] { return long{UPDTSetMessage("extramsg", "Reboot")}; }, 1,
         [] { return Holds(UPDT_MESSAGE_FILE, "extramsg=\"Reboot\""); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        row.setup();
        // Declared outside the block so that it outlives the lock: the result and the file are
        // looked at once the holder has gone.
        ChildEnd end;
        {
            OthersLock other(row.path);
            // Without a lock really held, the row would pass without testing anything.
            ASSERT_TRUE(other.held()) << "the other user could not lock " << row.path;
            const auto start = std::chrono::steady_clock::now();
            // The hard limit lies five seconds past the time-out, so slow and stuck can be told
            // apart: with 30 seconds, an operation that ends after 32 counts as finished but fails
            // the time check below.
            end = endsWithin(row.operation, std::chrono::seconds(row.seconds + 5));
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(row.seconds))
                << "waited on the other user's lock";
        }
        ASSERT_TRUE(end.finished) << "held up by the other user's lock";
        EXPECT_EQ(end.result, 0) << std::hex << end.code;
        EXPECT_EQ(row.done(), "");
    }
}

}  // namespace
