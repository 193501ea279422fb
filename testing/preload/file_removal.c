/* File removals as fault points: a fault rule of the call "unlink" whose
 * device is the path (as the caller wrote it) fails an unlink() or
 * unlinkat() of it, or kills its caller just before the file goes (a
 * negative errno): the moment a power cut leaves a stale file beside the
 * ones already removed. */
#define _GNU_SOURCE
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "control.h"
#include "device_files.h"
#include "standin.h"

static int refused(const char *path) { return standin_path_refused("unlink", path); }

/* A removed control file of the emulated devices (the mdadm stand-in's
 * "rm" of an array's record) is a change every process's copy must see,
 * and a removed trace one every process's mapping of it must. */
static int removed(int result, const char *path)
{
    if (result == 0 &&
        (standin_device_file_path(path) ||
         (path != NULL && strcmp(path, ZELK_STANDIN_TRACE) == 0))) {
        const int saved = errno;
        standin_device_files_changed();
        errno = saved;
    }
    return result;
}

int unlink(const char *path)
{
    static void *cache;
    int (*fn)(const char *) = standin_next(&cache, "unlink");
    if (refused(path))
        return -1;
    return removed(fn(path), path);
}

int unlinkat(int dirfd, const char *path, int flags)
{
    static void *cache;
    int (*fn)(int, const char *, int) = standin_next(&cache, "unlinkat");
    if (refused(path))
        return -1;
    return removed(fn(dirfd, path, flags), path);
}
