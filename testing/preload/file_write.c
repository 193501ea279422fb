/* Writes and syncs of files as fault points. A "write" rule naming a path,
 * or a "write *" rule of the change's own calls (a fault sweep's), counts
 * the writes of regular files: write() itself, and the flush of a stream's
 * buffered output (fflush, fclose), since the C library writes a stream
 * through its own internal call that no preload sees. A stream's write that
 * fails loses what was buffered and marks the stream in error, as a full
 * disk would. An "fsync" rule counts fsync and fdatasync of any
 * descriptor, a folder's included. Writes of pipes, sockets and devices
 * other than the emulated ones are never counted. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include "standin.h"

/* Whether a rule fails the call on path: then it is traced, errno set. */
static int refused(const char *call, const char *path)
{
    const int saved = errno;
    const int fault = standin_fault(call, path, 0);
    if (fault == 0) {
        errno = saved;
        return 0;
    }
    standin_trace(call, path, 0, "fault", -1, fault);
    errno = fault;
    return 1;
}

int standin_file_write_refused(int fd, const struct stat *st)
{
    if (!standin_fault_names_written_path())
        return 0;
    struct stat own;
    if (st == NULL) {
        const int saved = errno;
        const int taken = fstat(fd, &own) == 0;
        errno = saved;
        if (!taken)
            return 0;
        st = &own;
    }
    if (!S_ISREG(st->st_mode))
        return 0;
    char path[1024];
    standin_descriptor_name(fd, st, path, sizeof path);
    return refused("write", path);
}

/* Whether the stream's buffered output is refused: it is then dropped and
 * the stream marked in error. */
static int stream_refused(FILE *stream)
{
    if (stream == NULL || __fpending(stream) == 0 || !standin_fault_names_written_path())
        return 0;
    const int fd = fileno(stream);
    if (fd < 0 || !standin_file_write_refused(fd, NULL))
        return 0;
    const int error = errno;
    __fpurge(stream);
    stream->_flags |= _IO_ERR_SEEN;
    errno = error;
    return 1;
}

int fflush(FILE *stream)
{
    static void *cache;
    int (*fn)(FILE *) = standin_next(&cache, "fflush");
    if (stream_refused(stream))
        return EOF;
    return fn(stream);
}

int fclose(FILE *stream)
{
    static void *cache;
    int (*fn)(FILE *) = standin_next(&cache, "fclose");
    if (!stream_refused(stream))
        return fn(stream);
    const int error = errno;
    fn(stream);
    errno = error;
    return EOF;
}

int standin_sync_refused(int fd)
{
    if (!standin_fault_names_call("fsync"))
        return 0;
    char path[1024];
    standin_descriptor_name(fd, NULL, path, sizeof path);
    return refused("fsync", path);
}
