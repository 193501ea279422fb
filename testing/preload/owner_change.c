/* Owner changes as fault points: a fault rule of the call "chown" whose
 * device is the path (as the caller wrote it; for fchown the path the
 * descriptor names) fails a chown(), lchown(), fchownat() or fchown(), or
 * kills its caller just before the owner would change (a negative errno):
 * the moment a power cut leaves a new folder owned by root. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <sys/types.h>
#include <unistd.h>

#include "standin.h"

static int refused(const char *path) { return standin_path_refused("chown", path); }

int chown(const char *path, uid_t owner, gid_t group)
{
    static void *cache;
    int (*fn)(const char *, uid_t, gid_t) = standin_next(&cache, "chown");
    if (refused(path))
        return -1;
    return fn(path, owner, group);
}

int lchown(const char *path, uid_t owner, gid_t group)
{
    static void *cache;
    int (*fn)(const char *, uid_t, gid_t) = standin_next(&cache, "lchown");
    if (refused(path))
        return -1;
    return fn(path, owner, group);
}

int fchownat(int dirfd, const char *path, uid_t owner, gid_t group, int flags)
{
    static void *cache;
    int (*fn)(int, const char *, uid_t, gid_t, int) = standin_next(&cache, "fchownat");
    if (refused(path))
        return -1;
    return fn(dirfd, path, owner, group, flags);
}

int fchown(int fd, uid_t owner, gid_t group)
{
    static void *cache;
    int (*fn)(int, uid_t, gid_t) = standin_next(&cache, "fchown");
    const int saved = errno;
    char link[64], path[1024];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';
    errno = saved;
    if (refused(path))
        return -1;
    return fn(fd, owner, group);
}
