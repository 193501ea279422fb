#include "shares/internal/findex_queue.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/flock_wait.h"
#include "core/internal/log.h"
#include "core/internal/shared_folder.h"
#include "core/internal/writer_lock.h"
#include "shares/internal/findex_paths.h"
#include "shares/internal/index_support.h"

namespace zelk::findex {

namespace {

constexpr int kFindexOpenTries = 16;
// One lock for the appenders of every share's queue: each holds it for one
// line.
constexpr char kQueueWriterLock[] = "file_index_queue";
constexpr int kQueueLockSeconds = 15;
// A queue the daemon has not consumed is never this large; what is past it
// is not looked at for an earlier re-index request.
constexpr size_t kFindexScanLimit = 64u << 20;

// Our own request lines carry a path after their letter; a path that ends in
// "R:" must not pass for a re-index request.
bool findex_is_reindex_line(std::string_view line)
{
    if (line.size() < 2 || strncasecmp(line.data() + line.size() - 2, "R:", 2) != 0)
        return false;
    static constexpr std::string_view kPathLetters = "adANUD";
    return line.size() == 2 || line[1] != ':' || kPathLetters.find(line[0]) == std::string_view::npos;
}

// Whether the file name in the folder holds a re-index request. A missing
// file, a link, anything but a regular file and another user's file hold
// none.
bool findex_file_asks_reindex(int dirFd, const std::string &name)
{
    ylib::UniqueFd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !IndexFileOurs(st))
        return false;
    std::string pending;
    size_t seen = 0;
    char buf[8192];
    for (;;) {
        const ssize_t got = ::read(fd.Get(), buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        seen += static_cast<size_t>(got);
        pending.append(buf, static_cast<size_t>(got));
        size_t start = 0;
        for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
            if (findex_is_reindex_line(std::string_view(pending).substr(start, nl - start)))
                return true;
        pending.erase(0, start);
        if (seen > kFindexScanLimit)
            return false;
    }
    return findex_is_reindex_line(pending);
}

bool findex_retry_may_pass(int err) { return err == EACCES || err == EEXIST || err == ENOENT; }

void findex_open_failed(const std::string &path, int err, bool &retry, bool mayPass)
{
    YLOG_ERR("Failed to open %s (%s).", path.c_str(), std::strerror(err));
    YLIB_SET_ERR(YLIB_ERR_OPEN);
    retry = mayPass;
}

// The queue (name in the folder dirFd) open for appending; invalid after
// logging when it cannot be had. retry says whether another try may
// succeed. The folder is open to everyone: a link, a FIFO, a folder or
// another user's file at the queue's name is set aside and a queue of ours
// made in its place.
ylib::UniqueFd findex_open_queue(int dirFd, const std::string &name, const std::string &path,
                                 bool &retry)
{
    retry = false;
    constexpr int kAppend = O_WRONLY | O_APPEND | O_SYNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (int attempt = 0; attempt < 3; ++attempt) {
        ylib::UniqueFd fd(::openat(dirFd, name.c_str(), kAppend));
        if (!fd.Valid() && errno == ENOENT) {
            fd.Reset(::openat(dirFd, name.c_str(), kAppend | O_CREAT | O_EXCL, 0777));
            if (!fd.Valid()) {
                const int err = errno;
                findex_open_failed(path, err, retry, findex_retry_may_pass(err));
                return fd;
            }
        } else if (!fd.Valid() && errno != ELOOP && errno != ENXIO && errno != EISDIR) {
            const int err = errno;
            findex_open_failed(path, err, retry, err == EACCES);
            return fd;
        }
        struct stat st {};
        if (fd.Valid() && ::fstat(fd.Get(), &st) == 0 && IndexFileOurs(st)) {
            const int fl = ::fcntl(fd.Get(), F_GETFL);
            if (fl >= 0)
                ::fcntl(fd.Get(), F_SETFL, fl & ~O_NONBLOCK);
            return fd;
        }
        fd.Reset();
        YLOG_ERR("%s is not a queue of ours; set aside.", path.c_str());
        if (!ylib::shared::SetAsideAt(dirFd, name.c_str())) {
            findex_open_failed(path, errno, retry, false);
            return fd;
        }
    }
    findex_open_failed(path, EEXIST, retry, true);
    return {};
}

} // namespace

bool IndexablePath(std::string_view path)
{
    static constexpr std::string_view kVolume = "/volume";
    if (!path.starts_with(kVolume))
        return false;
    size_t at = kVolume.size();
    const size_t digits = at;
    while (at < path.size() && std::isdigit(static_cast<unsigned char>(path[at])))
        ++at;
    // "/volume<N>/" and at least one character after it.
    if (at == digits || at >= path.size() || path[at] != '/' || at + 1 >= path.size())
        return false;
    static constexpr std::string_view kExcluded[] = {"/@eaDir", "/ZELK@.fileindexdb",
                                                     "/ZELK@file_index_queue", "/.ZELKPPSDB",
                                                     "/.DS_Store"};
    for (const auto &ex : kExcluded)
        if (path.find(ex) != std::string_view::npos)
            return false;
    return true;
}

bool InShareRecycle(std::string_view path, std::string_view sharePath)
{
    if (!path.starts_with(sharePath))
        return false;
    path.remove_prefix(sharePath.size());
    static constexpr std::string_view kBin = "/#recycle";
    if (!path.starts_with(kBin))
        return false;
    return path.size() == kBin.size() || path[kBin.size()] == '/';
}

std::optional<std::string> AbsolutePath(const char *szPath)
{
    auto full = zelk::index::AbsoluteOf(szPath);
    if (!full)
        return std::nullopt;
    char szReal[PATH_MAX];
    if (::realpath(full->c_str(), szReal) != nullptr)
        return std::string(szReal);
    return full;
}

bool AppendLine(const std::string &queuePath, std::string_view line, bool reindex)
{
    const std::string name(NameOf(queuePath));
    const std::string companion = name + ".tmp";
    for (int tries = 1;; ++tries) {
        bool retry = false;
        // The share's side folder, reached from the volume by descriptor
        // and never made here: a missing one is a queue that cannot be made.
        ylib::UniqueFd dir = OpenIndexFolder(FolderOf(queuePath), false);
        ylib::UniqueFd fd;
        if (!dir.Valid()) {
            const int err = errno;
            findex_open_failed(queuePath, err, retry, findex_retry_may_pass(err));
        } else {
            if (reindex && findex_file_asks_reindex(dir.Get(), companion))
                return true;
            fd = findex_open_queue(dir.Get(), name, queuePath, retry);
        }
        if (!fd.Valid()) {
            if (!retry || tries >= kFindexOpenTries)
                return false;
            ::sleep(1);
            continue;
        }
        // The queue is open to every user, who could hold its own lock
        // for good: root's appenders follow one another through a lock
        // nobody else can open, and the queue's own lock, which the daemon
        // may take while it reads, is taken only when it is free.
        // A caller that is not root's cannot make the writers' lock: the
        // queue's own lock, waited for as long, is then all it has.
        ylib::lock::WriterLock writers;
        const bool ownLock = writers.Take(kQueueWriterLock, kQueueLockSeconds);
        bool queueLocked = false;
        if (ownLock) {
            queueLocked = ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0;
        } else if (errno != ETIMEDOUT) {
            ylib::lock::WaitBudget budget{std::chrono::seconds(kQueueLockSeconds)};
            queueLocked = ylib::lock::FlockWithin(fd.Get(), LOCK_EX, budget) == 0;
        }
        if (!ownLock && !queueLocked) {
            YLOG_ERR("Failed to lock file. (%s)", std::strerror(errno));
            YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
            return false;
        }
        // Looked at under the lock, so two processes asking at once still
        // leave one request.
        if (reindex && findex_file_asks_reindex(dir.Get(), name)) {
            if (queueLocked)
                ::flock(fd.Get(), LOCK_UN);
            return true;
        }
        // One write of the whole line: under the lock and with O_APPEND no
        // other writer's line can land inside it.
        ssize_t put;
        do
            put = ::write(fd.Get(), line.data(), line.size());
        while (put < 0 && errno == EINTR);
        const bool whole = put == static_cast<ssize_t>(line.size());
        if (!whole) {
            YLOG_ERR("Failed to write data. (%s)", put < 0 ? std::strerror(errno) : "short write");
            YLIB_SET_ERR(YLIB_ERR_WRITE);
        }
        if (queueLocked && ::flock(fd.Get(), LOCK_UN) != 0)
            YLOG_ERR("Failed to unlock file. (%s)", std::strerror(errno));
        return whole;
    }
}

} // namespace zelk::findex
