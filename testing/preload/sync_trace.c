/* Syncs and renames in the trace, on request: while the control file
 * ZELK_STANDIN_SYNC_TRACE exists, every fsync of a folder and every rename
 * is traced ("fsync <folder> 0x0 folder = <result>", "rename <from> 0x0
 * to=<to> = <result>"), so a test can see whether a replaced file's folder
 * was synced after the rename that put the file in place. Off by default:
 * other tests expect a trace of emulated calls only. Renames themselves are
 * interposed in rename.c, which calls standin_trace_rename. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "control.h"
#include "standin.h"

int standin_tracing_syncs(void)
{
    const int saved = errno;
    const int on = access(ZELK_STANDIN_SYNC_TRACE, F_OK) == 0;
    errno = saved;
    return on;
}

void standin_trace_rename(const char *from, const char *to, int result, int error)
{
    if (!standin_tracing_syncs())
        return;
    char detail[1100];
    snprintf(detail, sizeof detail, "to=%s", to != NULL ? to : "");
    standin_trace("rename", from != NULL ? from : "", 0, detail, result, error);
    errno = error;
}

static void trace_folder_sync(const char *call, int fd, int result, int error)
{
    struct stat st;
    if (!standin_tracing_syncs() || fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        errno = error;
        return;
    }
    char link[64], path[1024];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';
    standin_trace(call, path, 0, "folder", result, error);
    errno = error;
}

int fsync(int fd)
{
    static void *cache;
    int (*fn)(int) = standin_next(&cache, "fsync");
    if (standin_sync_refused(fd))
        return -1;
    const int result = fn(fd);
    trace_folder_sync("fsync", fd, result, errno);
    return result;
}

int fdatasync(int fd)
{
    static void *cache;
    int (*fn)(int) = standin_next(&cache, "fdatasync");
    if (standin_sync_refused(fd))
        return -1;
    const int result = fn(fd);
    trace_folder_sync("fdatasync", fd, result, errno);
    return result;
}
