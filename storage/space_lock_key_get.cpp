#include "zelk_space.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/stat.h>

#include "core/internal/log.h"
#include "core/internal/shared_folder.h"

namespace {

// ftok(3)'s key, from the file that was opened rather than from a second
// look by path: the same value ftok gives for that file, so holders of an
// earlier build and of this one meet on one set.
key_t KeyOfOpenedFile(int fd, int projectId)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return -1;
    return static_cast<key_t>((st.st_ino & 0xffff) | ((st.st_dev & 0xff) << 16) |
                              ((static_cast<unsigned>(projectId) & 0xff) << 24));
}

}  // namespace

extern "C" key_t SpaceLockKeyGet(const char *szLockFile)
{
    if (szLockFile == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The key is made of the file's inode: a file of ours is never truncated
    // or replaced, or holders and waiters would part ways. Anything else at
    // the path (a link, a FIFO, another user's file) is replaced by a file of
    // our own, and the key comes from what was opened.
    const ylib::UniqueFd fd = ylib::shared::OpenOwnForWrite(szLockFile, O_WRONLY, 0600);
    if (!fd.Valid()) {
        YLOG_ERR("failed to fopen(%s), errno=%m", szLockFile);
        return -1;
    }
    const key_t key = KeyOfOpenedFile(fd.Get(), 0);
    if (key == -1)
        YLOG_ERR("failed to ftok(%s), errno=%m", szLockFile);
    return key;
}
