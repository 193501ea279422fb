/* New hard links as fault points: a fault rule of the call "link" whose
 * device is the new name (as the caller wrote it) fails a link() or
 * linkat() to it, as a file system without hard links does (EPERM), or
 * kills its caller there (a negative errno). Links no rule names go to the
 * C library untouched. */
#define _GNU_SOURCE
#include <unistd.h>

#include "standin.h"

static int refused(const char *to) { return standin_path_refused("link", to); }

int link(const char *from, const char *to)
{
    static void *cache;
    int (*fn)(const char *, const char *) = standin_next(&cache, "link");
    if (refused(to))
        return -1;
    return fn(from, to);
}

int linkat(int fromdirfd, const char *from, int todirfd, const char *to, int flags)
{
    static void *cache;
    int (*fn)(int, const char *, int, const char *, int) = standin_next(&cache, "linkat");
    if (refused(to))
        return -1;
    return fn(fromdirfd, from, todirfd, to, flags);
}
