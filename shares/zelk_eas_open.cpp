#include "zelk_ea.h"

#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "core/internal/error_keep.h"
#include "core/internal/log.h"

namespace {

// Until the open succeeds the handle is ours: on any failure the lock it
// took is dropped and the handle freed.
struct OpeningStreamCloser {
    // The close must not replace the reason of the failure.
    void operator()(ZELKEASTREAM *stream) const
    {
        ylib::ErrorStateKeeper keep;
        (void)ZELKEASClose(stream);
    }
};

} // namespace

extern "C" PZELKEASTREAM ZELKEASOpen(int fd, int lockMode)
{
    if (fd < 0 || (lockMode != ZELK_EAS_LOCK_READ && lockMode != ZELK_EAS_LOCK_WRITE)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    std::unique_ptr<ZELKEASTREAM, OpeningStreamCloser> stream(
        static_cast<ZELKEASTREAM *>(std::calloc(1, sizeof(ZELKEASTREAM))));
    if (!stream) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    stream->fd = fd;
    stream->lockMode = ZELK_EAS_LOCK_NONE;
    if (EASLockSet(stream.get(), lockMode) != 0)
        return nullptr;
    const off_t size = lseek(fd, 0, SEEK_END);
    if (size < 0) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        return nullptr;
    }
    if ((size == 0 ? EASHeaderInit(stream.get()) : EASRead(stream.get())) != 0)
        return nullptr;
    return stream.release();
}
