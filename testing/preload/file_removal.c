/* File removals as fault points: a fault rule of the call "unlink" whose
 * device is the path (as the caller wrote it) fails an unlink() or
 * unlinkat() of it, or kills its caller just before the file goes (a
 * negative errno): the moment a power cut leaves a stale file beside the
 * ones already removed. */
#define _GNU_SOURCE
#include <errno.h>
#include <unistd.h>

#include "standin.h"

static int refused(const char *path) { return standin_path_refused("unlink", path); }

int unlink(const char *path)
{
    static void *cache;
    int (*fn)(const char *) = standin_next(&cache, "unlink");
    if (refused(path))
        return -1;
    return fn(path);
}

int unlinkat(int dirfd, const char *path, int flags)
{
    static void *cache;
    int (*fn)(int, const char *, int) = standin_next(&cache, "unlinkat");
    if (refused(path))
        return -1;
    return fn(dirfd, path, flags);
}
