#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "storage/internal/space_sem.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/planting.h"
#include "ylib_error.h"
#include "zelk_space.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace ylib_testing;
using zelk::space::SemSetStat;
using zelk::space::SemSetValue;
using zelk::space::SemStat;

// A process that takes the lock (and, when asked, gives it back), says so
// on a pipe and then waits to be killed, or ends.
class SpaceLockHolder {
public:
    SpaceLockHolder(int lockId, bool unlockAndExit)
    {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            throw ylib_testing::FixtureError("pipe");
        pid_ = ::fork();
        if (pid_ < 0)
            throw ylib_testing::FixtureError("fork");
        if (pid_ == 0) {
            ::close(pipeFds[0]);
            const int semId = ZELKSpaceLock(lockId, 10);
            if (semId >= 0 && unlockAndExit)
                ZELKSpaceUnlock(semId);
            const char answer = semId >= 0 ? 'y' : 'n';
            if (::write(pipeFds[1], &answer, 1) != 1 || unlockAndExit)
                ::_exit(0);
            for (;;)
                ::pause();
        }
        ::close(pipeFds[1]);
        char answer = 0;
        held_ = ::read(pipeFds[0], &answer, 1) == 1 && answer == 'y';
        ::close(pipeFds[0]);
    }
    ~SpaceLockHolder() { Kill(); }
    SpaceLockHolder(const SpaceLockHolder &) = delete;
    SpaceLockHolder &operator=(const SpaceLockHolder &) = delete;

    bool held() const { return held_; }
    void Kill()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

int semValue(int semId) { return ::semctl(semId, 0, GETVAL); }

TEST(SpaceLock, HeldByAnotherProcessTimesOutAndFreesWhenTheHolderIsKilled)
{
    SpaceLockHolder holder(ZELK_SPACE_LOCK_LVM_VG, false);
    ASSERT_TRUE(holder.held());

    YLIBCErrorSetCode(0);
    Clock::time_point start = Clock::now();
    EXPECT_EQ(ZELKSpaceLock(ZELK_SPACE_LOCK_LVM_VG, 1), -1);
    const auto waited = Clock::now() - start;
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_TIMEOUT);
    // It waits out its second; a loaded machine may add to that, never take.
    EXPECT_GE(waited, std::chrono::milliseconds(950));
    EXPECT_LT(waited, std::chrono::seconds(30));

    // Another lock is not held by the holder.
    const int other = ZELKSpaceLock(ZELK_SPACE_LOCK_ISCSI_LUN_CONF, 1);
    EXPECT_GE(other, 0);
    ZELKSpaceUnlock(other);

    // The kernel gives a killed holder's lock back.
    holder.Kill();
    start = Clock::now();
    const int semId = ZELKSpaceLock(ZELK_SPACE_LOCK_LVM_VG, 10);
    EXPECT_GE(semId, 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(semValue(semId), 0);
    ZELKSpaceUnlock(semId);
    EXPECT_EQ(semValue(semId), 1);
}

TEST(SpaceLock, AnUnlockedHolderLeavesTheLockFreeOnceNotTwice)
{
    // Lock and unlock both undo on exit: a holder that unlocked and ended
    // leaves the value at 1. Were the unlock's undo missing, the kernel
    // would add one more and let two processes in.
    {
        SpaceLockHolder holder(ZELK_SPACE_LOCK_ISCSI_TRG_CONF, true);
        ASSERT_TRUE(holder.held());
    }
    const int first = ZELKSpaceLock(ZELK_SPACE_LOCK_ISCSI_TRG_CONF, 1);
    ASSERT_GE(first, 0);
    EXPECT_EQ(semValue(first), 0);
    // Not recursive: the same process waits for itself until its limit.
    YLIBCErrorSetCode(0);
    EXPECT_EQ(ZELKSpaceLock(ZELK_SPACE_LOCK_ISCSI_TRG_CONF, 1), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_TIMEOUT);
    ZELKSpaceUnlock(first);
    EXPECT_EQ(semValue(first), 1);
}

TEST(SpaceLock, EachIdHasItsFileAndARootOnlySet)
{
    // A lock file already there keeps its bytes and so its key.
    const std::string kept = "/tmp/space/lock/action_iscsi_acl_conf.lock";
    writeFile(kept, "left by an earlier boot\n", 0600);
    struct stat before {};
    ASSERT_EQ(::stat(kept.c_str(), &before), 0);

    const struct {
        int id;
        const char *file;
    } rows[] = {
        {0x1, "/tmp/space/lock/action_batch.lock"},
        {0x80, "/tmp/space/lock/action_service.lock"},
        {0x2, "/tmp/space/lock/action_lvm_vg.lock"},
        {0x4, "/tmp/space/lock/action_iscsi_progress.lock"},
        {0x8, "/tmp/space/lock/action_iscsi_lun_conf.lock"},
        {0x10, "/tmp/space/lock/action_iscsi_trg_conf.lock"},
        {0x20, "/tmp/space/lock/action_iscsi_mapping_conf.lock"},
        {0x40, "/tmp/space/lock/action_iscsi_acl_conf.lock"},
        {0x100, "/tmp/space/lock/action_lunbkpfile_conf.lock"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.file);
        EXPECT_STREQ(SpaceLockPathGet(row.id), row.file);
        const int semId = ZELKSpaceLock(row.id, 1);
        ASSERT_GE(semId, 0);
        struct stat st {};
        ASSERT_EQ(::lstat(row.file, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        semid_ds set {};
        ASSERT_EQ(SemStat(semId, &set), 0);
        EXPECT_EQ(set.sem_perm.mode & 0777, 0600u);
        EXPECT_EQ(set.sem_perm.__key, ::ftok(row.file, 0));
        EXPECT_EQ(set.sem_nsems, 1u);
        ZELKSpaceUnlock(semId);
        // The same set every time.
        const int again = ZELKSpaceLock(row.id, 1);
        EXPECT_EQ(again, semId);
        ZELKSpaceUnlock(again);
    }
    struct stat after {};
    ASSERT_EQ(::stat(kept.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readFile(kept), "left by an earlier boot\n");
    struct stat folder {};
    ASSERT_EQ(::stat("/tmp/space", &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0755u);
}

// A set under a lock's key that this system did not make: one of an earlier
// build with a wider mode is narrowed and kept (its holders keep their
// lock); one of another user is not used.
TEST(SpaceLock, SetsOfAWiderModeOrAnotherOwner)
{
    const char *file = SpaceLockPathGet(ZELK_SPACE_LOCK_ISCSI_MAPPING_CONF);
    ylib_testing::makeDir(ZELK_SPACE_LOCK_DIR);
    const key_t key = SpaceLockKeyGet(file);
    ASSERT_NE(key, -1);
    const int wide = ::semget(key, 1, IPC_CREAT | IPC_EXCL | 0666);
    ASSERT_GE(wide, 0);
    ASSERT_EQ(SemSetValue(wide, 1), 0);
    int semId = ZELKSpaceLock(ZELK_SPACE_LOCK_ISCSI_MAPPING_CONF, 1);
    EXPECT_EQ(semId, wide);
    semid_ds set {};
    ASSERT_EQ(SemStat(wide, &set), 0);
    EXPECT_EQ(set.sem_perm.mode & 0777, 0600u);
    ZELKSpaceUnlock(semId);

    // Given away to another user, as someone else's set would be.
    set.sem_perm.uid = 1000;
    ASSERT_EQ(SemSetStat(wide, &set), 0);
    semId = ZELKSpaceLock(ZELK_SPACE_LOCK_ISCSI_MAPPING_CONF, 1);
    ASSERT_GE(semId, 0);
    EXPECT_NE(semId, wide);
    EXPECT_EQ(SemStat(wide, &set), -1);
    ASSERT_EQ(SemStat(semId, &set), 0);
    EXPECT_EQ(set.sem_perm.uid, 0u);
    EXPECT_EQ(set.sem_perm.mode & 0777, 0600u);
    EXPECT_EQ(semValue(semId), 0);
    ZELKSpaceUnlock(semId);
}

TEST(SpaceLock, CombinedAndUnknownIdsAndBadIdsAreRefused)
{
    // The first set of this test's own IPC namespace: id 0 is a held lock
    // like any other.
    const int held = ZELKSpaceLock(ZELK_SPACE_LOCK_BATCH, 1);
    ASSERT_EQ(held, 0);
    for (int id : {0x3, 0x0, 0x200, 0x82, -1}) {
        SCOPED_TRACE(id);
        YLIBCErrorSetCode(0);
        EXPECT_EQ(SpaceLockPathGet(id), nullptr);
        EXPECT_EQ(ZELKSpaceLock(id, 1), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    }
    YLIBCErrorSetCode(0);
    EXPECT_EQ(ZELKSpaceLock(ZELK_SPACE_LOCK_SERVICE, -2), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);

    // An unlock of -1 touches no semaphore.
    YLIBCErrorSetCode(0);
    ZELKSpaceUnlock(-1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    EXPECT_EQ(semValue(held), 0);
    ZELKSpaceUnlock(held);
    EXPECT_EQ(semValue(held), 1);
}

// Whoever can change the lock folder can swap a lock file under its holder,
// and a second root process would then wait on another set. A folder made
// by another user is set aside and root's own is made, closed to that user.
TEST(SpaceLock, NoSwappedLockFileLetsASecondRootProcessIn)
{
    ylib_testing::plantAsOtherUser(ZELK_SPACE_LOCK_DIR, ylib_testing::Plant::OthersFolder);
    SpaceLockHolder holder(ZELK_SPACE_LOCK_BATCH, false);
    ASSERT_TRUE(holder.held());

    const std::string file = SpaceLockPathGet(ZELK_SPACE_LOCK_BATCH);
    EXPECT_NE(ylib_testing::runAsOtherUser("rm -f " + file + " ; : > " + file), 0);
    EXPECT_NE(ylib_testing::runAsOtherUser("mv " ZELK_SPACE_LOCK_DIR " /tmp/space/lock.old"), 0);
    EXPECT_NE(ylib_testing::runAsOtherUser("mv /tmp/space /tmp/space.old"), 0);

    YLIBCErrorSetCode(0);
    EXPECT_EQ(ZELKSpaceLock(ZELK_SPACE_LOCK_BATCH, 1), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_TIMEOUT);
}

} // namespace
