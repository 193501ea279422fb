#include "testing/support/root/mkdir_hold.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/preload/devices_control.h"
#include "testing/support/root/fixture.h"

namespace ylib_testing {

MkdirHold::MkdirHold(const std::string &path)
{
    for (const char *fifo : {ZELK_STANDIN_MKDIR_HELD, ZELK_STANDIN_MKDIR_GO}) {
        if (mkfifo(fifo, 0600) != 0 && errno != EEXIST)
            throw FixtureError(std::string("mkfifo ") + fifo);
    }
    writeFile(ZELK_STANDIN_MKDIR_HOLD, path, 0644);
}

MkdirHold::~MkdirHold()
{
    unlink(ZELK_STANDIN_MKDIR_HOLD);
    if (held_ && !released_)
        release();
}

bool MkdirHold::waitHeld(std::chrono::milliseconds timeout)
{
    // Non-blocking, so that the wait has its limit; the held caller's one
    // byte is the event.
    const int fd = open(ZELK_STANDIN_MKDIR_HELD, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    held_ = poll(&p, 1, static_cast<int>(timeout.count())) == 1 && read(fd, &c, 1) == 1;
    close(fd);
    return held_;
}

void MkdirHold::release()
{
    // The held caller opens the FIFO for reading right after its byte: this
    // open returns as soon as it does, and the close is its end of file.
    const int fd = open(ZELK_STANDIN_MKDIR_GO, O_WRONLY | O_CLOEXEC);
    if (fd >= 0)
        close(fd);
    released_ = true;
}

}  // namespace ylib_testing
