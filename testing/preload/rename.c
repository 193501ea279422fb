/* Renames as fault points: a fault rule of the call "rename" whose device is
 * the path being renamed fails that rename, or kills its caller there (a
 * negative errno), so a test can stop a program between two of its steps
 * that leave no other trace of their own. The path is matched as the
 * caller wrote it. Renames no rule names go to the C library untouched
 * (and into the trace while syncs are traced, see sync_trace.c). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>

#include "standin.h"

static int refused(const char *from) { return standin_path_refused("rename", from); }

int renameat2(int olddirfd, const char *oldpath, int newdirfd, const char *newpath,
              unsigned int flags)
{
    static void *cache;
    int (*fn)(int, const char *, int, const char *, unsigned int) =
        standin_next(&cache, "renameat2");
    if (refused(oldpath))
        return -1;
    const int result = fn(olddirfd, oldpath, newdirfd, newpath, flags);
    standin_trace_rename(oldpath, newpath, result, errno);
    return result;
}

int renameat(int olddirfd, const char *oldpath, int newdirfd, const char *newpath)
{
    static void *cache;
    int (*fn)(int, const char *, int, const char *) = standin_next(&cache, "renameat");
    if (refused(oldpath))
        return -1;
    const int result = fn(olddirfd, oldpath, newdirfd, newpath);
    standin_trace_rename(oldpath, newpath, result, errno);
    return result;
}

int rename(const char *oldpath, const char *newpath)
{
    static void *cache;
    int (*fn)(const char *, const char *) = standin_next(&cache, "rename");
    if (refused(oldpath))
        return -1;
    const int result = fn(oldpath, newpath);
    standin_trace_rename(oldpath, newpath, result, errno);
    return result;
}
