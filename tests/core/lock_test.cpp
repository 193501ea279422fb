// Named lock files: exclusion between processes, nesting within one, time-outs
// and what a forked or executed child keeps.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/internal/flock_wait.h"
#include "core/internal/lock_table.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/lock_holder.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "ylib_lock.h"

namespace {

using Clock = std::chrono::steady_clock;

const YLIBFILELOCK &LockRow(uint32_t bit)
{
    for (const YLIBFILELOCK *r = ylib::lock::gTable; r->bit != 0; ++r)
        if (r->bit == bit)
            return *r;
    throw std::runtime_error("no such lock bit");
}

using namespace ylib_testing;

// Whether another process could take the lock right now.
bool FreeForOthers(uint32_t request)
{
    return inChild([request] {
               YLIBCFileLockCloseAll();  // the parent's holds are not this process's
               return YLIBCFileLock(request, 0) == 0 ? 0 : 1;
           }) == 0;
}

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(NamedLock, TableNamesBitsAndOrder)
{
    struct Expected {
        const char *name;
        uint32_t bit;
    };
    const Expected rows[] = {
        {"zelkinfo", 0x800},       {"pw", 0x10},           {"gr", 0x20},
        {"rc", 0x80},              {"host", 0x100},        {"smb", 0x40},
        {"exports", 0x200},        {"nw", 0x400},          {"apple", 0x1000},
        {"snmp", 0x2000},          {"win", 0x4000},        {"tapebkp", 0x8000},
        {"connect", 0x10000},      {"usbidmap", 0x20000},  {"duseruid", 0x40000},
        {"dusergid", 0x80000},     {"fstab", 0x100000},    {"hotswap", 0x200000},
        {"space", 0x400000},       {"ttys1", 0x800000},    {"srvmgr", 0x1000000},
        {"zelkmount", 0x2000000},  {"lunbkptask", 0x4000000}, {"lunbkp_env", 0x8000000},
        {"pkg", 0x10000000},       {"ftp_currlog", 0x20000000}, {"sshd_refernce", 0x40000000},
        {"sftp_currlog", 0x80000000},
    };
    ASSERT_EQ(std::size(rows), static_cast<std::size_t>(ylib::lock::kLockCount));
    EXPECT_EQ(ylib::lock::gTable[ylib::lock::kLockCount].bit, 0u);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const std::string path = std::string("/tmp/lock/lock_") + rows[i].name;
        EXPECT_EQ(ylib::lock::gTable[i].szPath, path);  // the order locks are taken in
        EXPECT_EQ(ylib::lock::gTable[i].bit, rows[i].bit);
        // Holding the bit holds that very file against any other process.
        ASSERT_EQ(YLIBCFileLock(rows[i].bit | 6, 0), 0);
        EXPECT_EQ(inChild([&path] {
                      const int fd = open(path.c_str(), O_RDONLY);
                      return fd >= 0 && flock(fd, LOCK_SH | LOCK_NB) != 0 ? 0 : 1;
                  }),
                  0);
        EXPECT_EQ(YLIBCFileUnlock(rows[i].bit), 0);
    }
}

TEST(NamedLock, FolderAndFilesAreMadeAndChecked)
{
    // A fresh root has no lock folder: the first request makes it.
    struct stat st;
    ASSERT_NE(lstat("/tmp/lock", &st), 0);
    ASSERT_EQ(YLIBCFileLock(0x805, 0), 0);
    ASSERT_EQ(lstat("/tmp/lock", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    for (const YLIBFILELOCK *r = ylib::lock::gTable; r->bit != 0; ++r) {
        ASSERT_EQ(lstat(r->szPath, &st), 0) << r->szPath;
        EXPECT_TRUE(S_ISREG(st.st_mode));
    }
    EXPECT_EQ(YLIBCFileUnlock(0x800), 0);

    // A lock file replaced by a link is never followed.
    ASSERT_EQ(unlink("/tmp/lock/lock_pw"), 0);
    ASSERT_EQ(symlink("/etc/passwd", "/tmp/lock/lock_pw"), 0);
    EXPECT_EQ(YLIBCFileLock(0x15, 0), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0900);
    // A lock folder that is a planted link, a file or a folder others can
    // write is set aside and made again; nothing it led to is used or
    // changed.
    ASSERT_EQ(system("rm -rf /tmp/lock && mkdir -m 0700 /tmp/elsewhere && "
                     "ln -s /tmp/elsewhere /tmp/lock"), 0);
    EXPECT_EQ(YLIBCFileLockCheckDir(), 0);
    ASSERT_EQ(lstat("/tmp/elsewhere", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << "changed through the link";
    EXPECT_NE(lstat("/tmp/elsewhere/lock_pw", &st), 0) << "a lock file made through the link";
    for (const char *plant : {"rm -rf /tmp/lock && touch /tmp/lock",
                              "rm -rf /tmp/lock && mkdir -m 0777 /tmp/lock"}) {
        ASSERT_EQ(system(plant), 0);
        EXPECT_EQ(YLIBCFileLock(0x805, 0), 0) << plant;
        EXPECT_EQ(YLIBCFileUnlock(0x800), 0);
        ASSERT_EQ(lstat("/tmp/lock", &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << plant;
        EXPECT_EQ(st.st_mode & 07777, 0755u) << plant;
    }
    // A folder that cannot be made fails with the lock-folder code.
    ASSERT_EQ(system("rm -rf /tmp/lock"), 0);
    ASSERT_EQ(mount("tmpfs", "/tmp", "tmpfs", MS_RDONLY, nullptr), 0);
    EXPECT_EQ(YLIBCFileLock(0x805, 0), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0C00);
    ASSERT_EQ(umount("/tmp"), 0);
}

// Lock files are 0600 root: one that another user could open (and so hold
// its lock through a read-only descriptor) or that is not root's is
// replaced; a FIFO or any other non-regular file fails the call at once,
// never blocking it.
TEST(NamedLock, LockFilesOthersCouldHoldAreReplacedAndFifosRefused)
{
    ASSERT_EQ(YLIBCFileLockCheckDir(), 0);
    struct stat st;
    for (const YLIBFILELOCK *r = ylib::lock::gTable; r->bit != 0; ++r) {
        ASSERT_EQ(lstat(r->szPath, &st), 0) << r->szPath;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << r->szPath;
        EXPECT_EQ(st.st_uid, 0u) << r->szPath;
    }
    const char *path = LockRow(0x800).szPath;
    struct Case {
        const char *name;
        mode_t mode;
        uid_t owner;
    } replaced[] = {{"0644, as the old files were", 0644, 0},
                    {"group may open it", 0640, 0},
                    {"another user's", 0600, 1000}};
    for (const auto &c : replaced) {
        unlink(path);
        ylib_testing::writeFile(path, "", c.mode);
        ASSERT_EQ(chown(path, c.owner, c.owner), 0);
        // Another user opens it read-only and holds the lock for ever.
        Holder squatter([path] {
            const int fd = open(path, O_RDONLY);
            return fd >= 0 && setuid(1000) == 0 && flock(fd, LOCK_EX) == 0;
        });
        ASSERT_TRUE(squatter.held()) << c.name;
        EXPECT_EQ(YLIBCFileLock(0x806, 0), 0) << c.name;
        ASSERT_EQ(lstat(path, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << c.name;
        EXPECT_EQ(st.st_uid, 0u) << c.name;
        EXPECT_EQ(YLIBCFileUnlock(0x800), 0);
        squatter.kill();
    }

    struct Refused {
        const char *name;
        std::function<void()> plant;
    } refused[] = {
        {"FIFO", [&] { ASSERT_EQ(mkfifo(path, 0600), 0); }},
        {"folder", [&] { ASSERT_EQ(mkdir(path, 0700), 0); }},
        {"link to a root file", [&] { ASSERT_EQ(symlink("/etc/passwd", path), 0); }},
    };
    for (const auto &c : refused) {
        ASSERT_EQ(system("rm -rf /tmp/lock/lock_zelkinfo"), 0);
        c.plant();
        struct stat before_;
        ASSERT_EQ(lstat(path, &before_), 0);
        const auto start = Clock::now();
        EXPECT_EQ(YLIBCFileLock(0x806, 3), -1) << c.name;
        EXPECT_EQ(YLIBCErrorGetCode(), 0x0900) << c.name;
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << c.name << ": never waited on";
        ASSERT_EQ(lstat(path, &st), 0);
        EXPECT_EQ(st.st_ino, before_.st_ino) << c.name << ": left alone";
    }
    ASSERT_EQ(system("rm -rf /tmp/lock/lock_zelkinfo"), 0);
}

// Waits for the file-system clock to pass the lock folder's last change:
// the checks trust a folder only from then on.
void SettleLockFolder()
{
    struct stat st {};
    ASSERT_EQ(stat("/tmp/lock", &st), 0);
    struct timespec now {};
    do {
        sched_yield();
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
    } while (now.tv_sec < st.st_ctim.tv_sec ||
             (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec <= st.st_ctim.tv_nsec));
    ASSERT_EQ(YLIBCFileLockCheckDir(), 0);
}

// A folder found right and left alone since is not looked through again;
// any lock file removed or replaced after that is still made right by the
// next lock call.
TEST(NamedLock, ALockFileChangedAfterASettledCheckIsMadeRightAgain)
{
    ASSERT_EQ(YLIBCFileLockCheckDir(), 0);
    const char *path = LockRow(0x800).szPath;
    struct Case {
        const char *name;
        std::function<void()> change;
    } cases[] = {
        {"removed", [&] { ASSERT_EQ(unlink(path), 0); }},
        {"replaced by one others may open",
         [&] {
             ASSERT_EQ(unlink(path), 0);
             ylib_testing::writeFile(path, "", 0644);
         }},
        // A repair changes the folder itself: a second change within the
        // same tick of the file-system clock must not go unseen.
        {"another removed right after a repair",
         [&] {
             ASSERT_EQ(unlink(path), 0);
             ASSERT_EQ(YLIBCFileLockCheckDir(), 0);
             ASSERT_EQ(unlink(LockRow(0x10).szPath), 0);
         }},
        {"another lock file replaced", [&] {
             const char *other = LockRow(0x10).szPath;
             ASSERT_EQ(unlink(other), 0);
             ylib_testing::writeFile(other, "", 0666);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SettleLockFolder();
        SettleLockFolder();  // the second look trusts the folder
        c.change();
        EXPECT_EQ(YLIBCFileLock(0x806, 0), 0);
        EXPECT_EQ(YLIBCFileUnlock(0x800), 0);
        for (const char *p : {path, LockRow(0x10).szPath}) {
            struct stat st {};
            ASSERT_EQ(lstat(p, &st), 0) << p;
            EXPECT_EQ(st.st_mode & 07777, 0600u) << p;
        }
    }
}

TEST(NamedLock, NestingCountsAndHoldsUntilTheLastUnlock)
{
    ASSERT_EQ(YLIBCFileLock(0x806, 0), 0);
    ASSERT_EQ(YLIBCFileLock(0x806, 0), 0);  // at once: only counted
    EXPECT_EQ(LockRow(0x800).refCount, 2);
    EXPECT_FALSE(FreeForOthers(0x805));
    EXPECT_EQ(YLIBCFileUnlock(0x806), 0);  // the low bits are ignored
    EXPECT_FALSE(FreeForOthers(0x805));
    EXPECT_EQ(YLIBCFileUnlock(0x800), 0);
    EXPECT_TRUE(FreeForOthers(0x806));
    EXPECT_EQ(LockRow(0x800).fp, nullptr);
    EXPECT_EQ(YLIBCFileUnlock(0x800), 0);  // not held: nothing to do

    // Shared locks are shared with other processes.
    ASSERT_EQ(YLIBCFileLock(0x15, 0), 0);
    EXPECT_TRUE(FreeForOthers(0x15));
    EXPECT_FALSE(FreeForOthers(0x16));
    EXPECT_EQ(YLIBCFileUnlock(0x10), 0);
}

TEST(NamedLock, SharedIsNeverUpgraded)
{
    ASSERT_EQ(YLIBCFileLock(0x805, 5), 0);
    const auto start = Clock::now();
    EXPECT_EQ(YLIBCFileLock(0x806, 5), -1);  // refused at once, not after 5 s
    EXPECT_LT(SecondsSince(start), 0.5);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0400);
    EXPECT_EQ(LockRow(0x800).refCount, 1);
    EXPECT_EQ(LockRow(0x800).lockType, 5);
    EXPECT_EQ(YLIBCFileUnlock(0x800), 0);
    EXPECT_TRUE(FreeForOthers(0x806));

    // pw comes before gr: taken in the same attempt, it is let go again.
    ASSERT_EQ(YLIBCFileLock(0x25, 0), 0);
    EXPECT_EQ(YLIBCFileLock(0x36, 0), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0400);
    EXPECT_EQ(LockRow(0x10).refCount, 0);
    EXPECT_EQ(LockRow(0x20).refCount, 1);
    EXPECT_TRUE(FreeForOthers(0x16));
    EXPECT_EQ(YLIBCFileUnlock(0x20), 0);
}

TEST(NamedLock, BusyLockTimesOutAndPartialRequestsHoldNothing)
{
    LockHolder holder(0x826);  // gr exclusively
    ASSERT_TRUE(holder.held());
    struct Row_ {
        uint32_t request;
        int timeout;
        double minSeconds;
        double maxSeconds;
    };
    const Row_ rows[] = {
        {0x825, 1, 0.95, 1.6},   // waits its second
        {0x825, 0, 0.0, 0.3},    // one attempt
        {0x825, -1, 0.0, 0.3},   // none
        {0x835, 0, 0.0, 0.3},    // pw is free, gr is not: neither is held after
    };
    for (const Row_ &r : rows) {
        SCOPED_TRACE(r.request);
        const auto start = Clock::now();
        EXPECT_EQ(YLIBCFileLock(r.request, r.timeout), -1);
        const double took = SecondsSince(start);
        EXPECT_EQ(YLIBCErrorGetCode(), 0x0400);
        EXPECT_GE(took, r.minSeconds);
        EXPECT_LE(took, r.maxSeconds);
        for (const YLIBFILELOCK *t = ylib::lock::gTable; t->bit != 0; ++t)
            EXPECT_EQ(t->refCount, 0) << t->szPath;
    }
    EXPECT_TRUE(FreeForOthers(0x16));

    // A holder that lets go within the time-out lets the waiter in.
    holder.Release();
    EXPECT_EQ(YLIBCFileLock(0x826, 1), 0);
    EXPECT_EQ(YLIBCFileUnlock(0x820), 0);
}

// Two holders hand the lock to each other, each keeping it 20 ms and
// asking again 2 ms after it let go, as callers that take it back to back
// do: a waiter is still served within its time-out, every time (one that
// looked every 50 ms found it free about once in twenty looks). And a waiter never holds one lock of its request while it waits
// for another, so a holder that takes them in the other order gets in.
TEST(NamedLock, AWaiterIsServedWhileHoldersFollowEachOtherClosely)
{
    ASSERT_EQ(YLIBCFileLockCheckDir(), 0);
    const char *path = LockRow(0x800).szPath;
    pid_t holders[2];
    for (pid_t &holder : holders) {
        holder = fork();
        if (holder == 0) {
            const int fd = open(path, O_RDONLY);
            const struct timespec hold = {0, 20 * 1000 * 1000};
            const struct timespec gap = {0, 2 * 1000 * 1000};
            for (;;) {
                if (fd < 0 || flock(fd, LOCK_EX) != 0)
                    _exit(1);
                nanosleep(&hold, nullptr);
                flock(fd, LOCK_UN);
                nanosleep(&gap, nullptr);
            }
        }
        ASSERT_GT(holder, 0);
    }
    int served = 0;
    for (int i = 0; i < 10; ++i) {
        if (YLIBCFileLock(0x806, 1) == 0) {
            ++served;
            EXPECT_EQ(YLIBCFileUnlock(0x800), 0);
        }
    }
    for (const pid_t holder : holders) {
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
    }
    EXPECT_EQ(served, 10);

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t other = fork();
    if (other == 0) {
        close(ready[0]);
        YLIBCFileLockCloseAll();
        if (YLIBCFileLock(YLIB_LOCK_SRVMGR | 0x6, 0) != 0 || write(ready[1], "y", 1) != 1)
            _exit(1);
        const struct timespec later = {0, 200 * 1000 * 1000};
        nanosleep(&later, nullptr);  // the parent's request is waiting by now
        const int got = YLIBCFileLock(0x806, 3);
        YLIBCFileUnlock(YLIB_LOCK_SRVMGR | 0x800);
        _exit(got == 0 ? 0 : 2);
    }
    close(ready[1]);
    char c = 'n';
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    EXPECT_EQ(YLIBCFileLock(YLIB_LOCK_SRVMGR | 0x806, 5), 0);
    EXPECT_EQ(YLIBCFileUnlock(YLIB_LOCK_SRVMGR | 0x800), 0);
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the holder of srvmgr never got zelkinfo while the request waited";
}

// The bounded wait for a file's flock, against another process's hold:
// one kept past the bound and one let go well before it. A LOCK_NB in the
// request changes nothing: the wait is the bound's either way.
TEST(FlockWait, HoldPastTheBoundTimesOutReleaseBeforeItIsServed)
{
    constexpr char kFile[] = "/tmp/flock_wait.lock";
    ylib_testing::writeFile(kFile, "");
    struct Case {
        const char *name;
        int op;
        std::chrono::milliseconds bound;
        std::optional<std::chrono::milliseconds> releaseAfter; // nullopt: past the bound
    } cases[] = {
        {"held past the bound", LOCK_EX, std::chrono::milliseconds(400), std::nullopt},
        {"held past the bound, shared asked without blocking", LOCK_SH | LOCK_NB,
         std::chrono::milliseconds(400), std::nullopt},
        {"let go before the bound", LOCK_EX, std::chrono::seconds(20),
         std::chrono::milliseconds(300)},
        {"let go before the bound, asked without blocking", LOCK_EX | LOCK_NB,
         std::chrono::seconds(20), std::chrono::milliseconds(300)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ylib_testing::Holder holder([&] {
            const int fd = open(kFile, O_RDWR | O_CLOEXEC);
            return fd >= 0 && flock(fd, LOCK_EX) == 0;  // the descriptor goes with the child
        });
        ASSERT_TRUE(holder.held());
        const int fd = open(kFile, O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::optional<std::thread> releaser;
        if (c.releaseAfter)
            releaser.emplace([&] {
                std::this_thread::sleep_for(*c.releaseAfter);
                holder.release();
            });
        const auto start = Clock::now();
        errno = 0;
        const int r = ylib::lock::FlockFor(fd, c.op, c.bound);
        const int err = errno;
        const double took = SecondsSince(start);
        if (releaser)
            releaser->join();
        if (c.releaseAfter) {
            EXPECT_EQ(r, 0) << err;
            EXPECT_GE(took, 0.25);
            EXPECT_LT(took, 15.0) << "served at the bound, not when the holder let go";
        } else {
            EXPECT_EQ(r, -1);
            EXPECT_EQ(err, ETIMEDOUT);
            EXPECT_GE(took, 0.39);
            EXPECT_LT(took, 10.0);
        }
        close(fd);
        holder.release();
    }
}

TEST(NamedLock, DeadHolderLeavesTheLockFree)
{
    LockHolder holder(0x806, false);
    ASSERT_TRUE(holder.held());
    EXPECT_FALSE(FreeForOthers(0x805));
    holder.Kill();
    EXPECT_EQ(YLIBCFileLock(0x806, 0), 0);
    EXPECT_EQ(YLIBCFileUnlock(0x800), 0);
}

TEST(NamedLock, ChildrenDoNotKeepTheLock)
{
    ASSERT_EQ(YLIBCFileLock(0x806, 0), 0);
    // A program run by the holder inherits no lock file.
    const ylib_testing::RunResult fds = ylib_testing::run({"/bin/sh", "-c", "ls -l /proc/$$/fd"});
    EXPECT_EQ(fds.status, 0);
    EXPECT_EQ(fds.out.find("lock_"), std::string::npos) << fds.out;

    // A forked child forgets the locks without releasing the parent's hold.
    EXPECT_EQ(inChild([] {
                  if (YLIBCFileLockCloseAll() != 0 || LockRow(0x800).refCount != 0 ||
                      LockRow(0x800).fp)
                      return 1;
                  return 0;
              }),
              0);
    EXPECT_FALSE(FreeForOthers(0x805));
    EXPECT_EQ(LockRow(0x800).refCount, 1);
    EXPECT_EQ(YLIBCFileUnlock(0x800), 0);
    EXPECT_TRUE(FreeForOthers(0x806));
}

// Several processes each add to a counter through the locked
// read-modify-write: no update is lost.
TEST(NamedLock, LockedReadModifyWriteLosesNoUpdate)
{
    ylib_testing::writeFile(YLIB_INFO_CONF, "other=\"kept\"\ncounter=\"0\"\n");
    constexpr int kProcs = 4;
    constexpr int kEach = 25;
    std::vector<ylib_testing::Child> adders;
    for (int p = 0; p < kProcs; ++p)
        adders.emplace_back([] {
            YLIBCFileLockCloseAll();
            for (int i = 0; i < kEach; ++i) {
                if (YLIBCFileLock(0x806, 10) != 0)
                    return 1;
                char buf[32] = {};
                if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, "counter", buf, sizeof buf, 0) <= 0)
                    return 2;
                // The writer takes the same lock again: it only counts.
                const std::string next = std::to_string(std::atoi(buf) + 1);
                if (YLIBCINFOSetKeyValue("counter", next.c_str()) != 0)
                    return 3;
                if (YLIBCFileUnlock(0x800) != 0)
                    return 4;
            }
            return 0;
        });
    for (ylib_testing::Child &adder : adders)
        EXPECT_EQ(adder.wait(), 0);
    EXPECT_EQ(ylib_testing::readFile(YLIB_INFO_CONF),
              "other=\"kept\"\ncounter=\"" + std::to_string(kProcs * kEach) + "\"\n");
}

}  // namespace
