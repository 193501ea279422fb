#include "services/internal/bkp_work.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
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
constexpr mode_t kListMode = 0600;
// Every holder keeps the list for a few file operations.
constexpr int kListLockSeconds = 30;

// In milliseconds, a word the board's processor loads and stores whole: a
// 64-bit atomic there is a call into libatomic's locks. A pause of up to 24
// days fits.
std::atomic<std::int32_t> g_restoreWaitPauseMs{15000};
static_assert(std::atomic<std::int32_t>::is_always_lock_free);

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
    // Only root's processes keep the list, but an old one of 0644 may be
    // open in another user's process: the lock is one no other user can
    // open, and the wait for it has an end.
    if (!writer_.Take(kListStem, kListLockSeconds))
        return Opened::LockFailed;
    // Created or opened in one step, never replaced here but by a holder of
    // the lock. The folder is root's alone, so whatever is there was made
    // by one of us; anything but a regular file of ours is refused.
    UniqueFd fd(open(ZELK_BKP_SHARE_WORKING_LIST, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                     kListMode));
    if (!fd.Valid()) {
        writer_.Release();
        return Opened::OpenFailed;
    }
    struct stat opened {};
    if (fstat(fd.Get(), &opened) != 0 || !S_ISREG(opened.st_mode) || !OwnedByUs(opened)) {
        writer_.Release();
        errno = EPERM;
        return Opened::OpenFailed;
    }
    // Closed to everyone else, whatever made it otherwise.
    if (fcntl(fd.Get(), F_SETFL, O_RDWR) != 0 ||
        ((opened.st_mode & 07777) != kListMode && fchmod(fd.Get(), kListMode) != 0)) {
        writer_.Release();
        return Opened::LockFailed;
    }
    fd_ = std::move(fd);
    locked_ = true;
    return Opened::Ok;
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
    if (fchmod(out.Get(), kListMode) != 0 || !CopyAll(fd_.Get(), out.Get()) || !out.Close())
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
    fd_.Reset();
    const bool ok = !locked_ || writer_.Release();
    locked_ = false;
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
    g_restoreWaitPauseMs.store(static_cast<std::int32_t>(
        std::clamp<std::chrono::milliseconds::rep>(pause.count(), 0, INT32_MAX)));
}

}  // namespace ylib::backup
