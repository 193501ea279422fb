#include "services/internal/bkp_work.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/atomic_file.h"
#include "core/internal/owned_containers.h"
#include "core/internal/shared_folder.h"
#include "ylib_file.h"
#include "ylib_proc.h"

namespace ylib::backup {

namespace {

constexpr char kListStem[] = "share_working.list";

std::atomic<long long> g_restoreWaitPauseMs{15000};

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool CopyAll(int from, int to)
{
    char buf[8192];
    off_t at = 0;
    for (;;) {
        const ssize_t n = pread(from, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(to, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += w;
        }
        at += n;
    }
}

}  // namespace

bool EnsureTmpDir()
{
    return shared::EnsureOwnFolder(ZELK_BKP_TMP_DIR, 0755).Valid();
}

WorkingList::~WorkingList()
{
    copy_.Remove();
    Close();
}

WorkingList::Opened WorkingList::Open()
{
    if (!EnsureTmpDir())
        return Opened::OpenFailed;
    for (;;) {
        // Created or opened in one step, never replaced here: a file put in
        // place of the list by anyone not holding the lock would let two
        // processes in at once. The folder is root's alone, so whatever is
        // there was made by one of us; anything but a regular file of ours
        // is refused.
        UniqueFd fd(open(ZELK_BKP_SHARE_WORKING_LIST,
                         O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
        if (!fd.Valid())
            return Opened::OpenFailed;
        struct stat opened {};
        if (fstat(fd.Get(), &opened) != 0 || !S_ISREG(opened.st_mode) || !OwnedByUs(opened)) {
            errno = EPERM;
            return Opened::OpenFailed;
        }
        if (fcntl(fd.Get(), F_SETFL, O_RDWR) != 0)
            return Opened::OpenFailed;
        int r;
        do
            r = flock(fd.Get(), LOCK_EX);
        while (r != 0 && errno == EINTR);
        if (r != 0)
            return Opened::LockFailed;
        struct stat held {}, now {};
        if (fstat(fd.Get(), &held) != 0)
            return Opened::LockFailed;
        if (lstat(ZELK_BKP_SHARE_WORKING_LIST, &now) == 0 && SameFile(held, now)) {
            // Never writable by group or others, whatever made it so.
            if ((held.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
                fchmod(fd.Get(), held.st_mode & 0755) != 0)
                return Opened::LockFailed;
            fd_ = std::move(fd);
            locked_ = true;
            return Opened::Ok;
        }
        // Replaced while we waited: the lock we hold is on a file nobody
        // uses any more. Closing drops it.
    }
}

const char *WorkingList::Path() const
{
    return copy_.Valid() ? copy_.CStr() : ZELK_BKP_SHARE_WORKING_LIST;
}

bool WorkingList::BeginChange()
{
    if (copy_.Valid())
        return true;
    if (!locked_)
        return false;
    shared::RemoveDeadTemporaries(ZELK_BKP_TMP_DIR, kListStem);
    ScopedTempFile copy;
    UniqueFd out = copy.Make(std::string(ZELK_BKP_SHARE_WORKING_LIST) + "." +
                             std::to_string(getpid()) + ".");
    if (!out.Valid())
        return false;
    if (fchmod(out.Get(), 0644) != 0 || !CopyAll(fd_.Get(), out.Get()) || !out.Close())
        return false;
    copy_ = std::move(copy);
    return true;
}

bool WorkingList::Commit()
{
    if (!copy_.Valid())
        return true;
    // The writers replaced the copy by files of their own: sync what is at
    // the name now.
    if (SyncAndRenameIntoPlace(copy_.CStr(), ZELK_BKP_SHARE_WORKING_LIST) != 0) {
        copy_.Remove();
        return false;
    }
    copy_.Keep();
    return true;
}

bool WorkingList::Close()
{
    bool ok = true;
    if (locked_ && flock(fd_.Get(), LOCK_UN) != 0)
        ok = false;
    locked_ = false;
    fd_.Reset();
    return ok;
}

int MarkShares(const char *file, YLIBSZLIST *shares, const char *mark)
{
    char key[16];
    std::snprintf(key, sizeof key, "%d", static_cast<int>(getpid()));
    for (int i = 0; i < shares->nItem; ++i) {
        const char *share = YLIBCSzListGet(shares, i);
        if (share == nullptr)
            return -1;
        SzHashPtr hash(YLIBCSzHashAlloc(1024));
        if (!hash) {
            BKP_LOG("Out of memory!!");
            return -1;
        }
        const int n = WithBlockAddress(hash, [&](YLIBSZHASH **pp) {
            return YLIBCFileGetSection(file, share, pp);
        });
        if (n < 0) {
            BKP_LOG("YLIBCFileGetSection() failed. [%s]", share);
            return -1;
        }
        if (WithBlockAddress(hash, [&](YLIBSZHASH **pp) {
                return YLIBCSzHashSetValue(pp, key, mark);
            }) < 0) {
            BKP_LOG("Set hash failed. key=[%s], value=[%s]", key, mark);
            return -1;
        }
        // A header left without lines is rewritten rather than added twice.
        int r = n > 0 ? 0 : YLIBCFileAddSection(file, share, hash.get(), nullptr);
        if (r == 0)
            r = YLIBCFileSetSection(file, share, share, hash.get(), nullptr);
        if (r <= 0) {
            BKP_LOG("Add %s section failed.", share);
            return -1;
        }
    }
    return 0;
}

bool MarkOwnerAlive(const char *szPid)
{
    if (szPid == nullptr)
        return false;
    char *end = nullptr;
    errno = 0;
    const long pid = std::strtol(szPid, &end, 10);
    // A key that is no pid (0 or below would name process groups) is stale.
    if (errno != 0 || end == szPid || pid <= 0 || pid > INT_MAX)
        return false;
    return YLIBCProcIsPidAlive(static_cast<pid_t>(pid)) == 1;
}

std::chrono::milliseconds RestoreWaitPause()
{
    return std::chrono::milliseconds(g_restoreWaitPauseMs.load());
}

void SetRestoreWaitPause(std::chrono::milliseconds pause)
{
    g_restoreWaitPauseMs.store(pause.count());
}

}  // namespace ylib::backup
