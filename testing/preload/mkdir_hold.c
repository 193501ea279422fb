/* Folder creations: a fault rule of the call "mkdir" whose device is the
 * path (as the caller wrote it) fails a mkdir() or mkdirat(), or kills its
 * caller just before the folder would be made (a negative errno).
 * And a caller can be held right after its mkdir() of a chosen path, so a
 * test can change what is at that path before the caller goes on (a link
 * swapped in between a mkdir and what follows it). The handshake runs over
 * two FIFOs of the control folder: the caller waits for an event of the
 * test, never for a time. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "devices_control.h"
#include "standin.h"

static void hold_caller(const char *path)
{
    char wanted[4096];
    if (standin_read_control(ZELK_STANDIN_MKDIR_HOLD, wanted, sizeof wanted) < 0)
        return;
    wanted[strcspn(wanted, "\n")] = '\0';
    /* Whoever removes the file is the one caller held. */
    if (strcmp(wanted, path) != 0 || unlink(ZELK_STANDIN_MKDIR_HOLD) != 0)
        return;
    standin_trace("mkdir", path, 0, "held", 0, 0);
    int fd = open(ZELK_STANDIN_MKDIR_HELD, O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        if (write(fd, "h", 1) != 1) {
        }
        close(fd);
    }
    fd = open(ZELK_STANDIN_MKDIR_GO, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char c;
        while (read(fd, &c, 1) > 0) {
        }
        close(fd);
    }
}

static int refused(const char *path) { return standin_path_refused("mkdir", path); }

int mkdirat(int dirfd, const char *path, mode_t mode)
{
    static void *cache;
    int (*fn)(int, const char *, mode_t) = standin_next(&cache, "mkdirat");
    if (refused(path))
        return -1;
    return fn(dirfd, path, mode);
}

int mkdir(const char *path, mode_t mode)
{
    static int (*next)(const char *, mode_t);
    if (next == NULL) {
        next = (int (*)(const char *, mode_t))dlsym(RTLD_NEXT, "mkdir");
        if (next == NULL)
            abort();
    }
    if (refused(path))
        return -1;
    const int result = next(path, mode);
    const int saved = errno;
    if (access(ZELK_STANDIN_MKDIR_HOLD, F_OK) == 0)
        hold_caller(path);
    errno = saved;
    return result;
}
