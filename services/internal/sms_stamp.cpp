#include "services/internal/sms_stamp.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/fd_io.h"
#include "core/internal/flock_wait.h"
#include "core/internal/log.h"
#include "core/internal/shared_folder.h"

namespace ylib::sms {
namespace {

// 151 tries 10 ms apart, as one wait.
constexpr std::chrono::milliseconds kLockBound{1500};

bool LockWithRetries(int fd)
{
    return ylib::lock::FlockFor(fd, LOCK_EX, kLockBound) == 0;
}

} // namespace

std::optional<Stamp> Stamp::Take(const char *path, Open mode, bool &opened)
{
    opened = false;
    // Whatever another user left at the name (a link, a FIFO, a file or a
    // folder of theirs) is never read, written or locked: a reader takes
    // it for missing, a writer puts a file of root's in its place. Judged
    // before the lock, so a planted file's flock holds nobody up.
    UniqueFd fd = mode == Open::Read ? ylib::shared::OpenOwn(path, O_RDONLY)
                                     : ylib::shared::OpenOwnForWrite(path, O_RDWR, 0600);
    if (!fd.Valid()) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return std::nullopt;
    }
    opened = true;
    if (!LockWithRetries(fd.Get())) {
        YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
        return std::nullopt;
    }
    return Stamp(std::move(fd));
}

Stamp::~Stamp()
{
    // The lock goes before the descriptor, as the stamp's other users expect.
    if (fd_.Valid())
        ::flock(fd_.Get(), LOCK_UN);
}

std::optional<time_t> Stamp::Read() const
{
    char line[1024] = {};
    std::size_t have = 0;
    while (have < sizeof line - 1) {
        const ssize_t n = ::pread(fd_.Get(), line + have, sizeof line - 1 - have,
                                  static_cast<off_t>(have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    if (have == 0)
        return std::nullopt;
    line[have] = '\0';
    return static_cast<time_t>(std::strtol(line, nullptr, 10));
}

bool Stamp::Write(time_t t) const
{
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%ld", static_cast<long>(t));
    if (::ftruncate(fd_.Get(), 0) != 0)
        return false;
    if (::lseek(fd_.Get(), 0, SEEK_SET) < 0)
        return false;
    return ylib::WriteFull(fd_.Get(), text, static_cast<std::size_t>(n)) &&
           ::fsync(fd_.Get()) == 0;
}

} // namespace ylib::sms
