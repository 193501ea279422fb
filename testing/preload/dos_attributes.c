/* The appliance kernel's DOS attributes: fcntl commands 15 to 18 on an open
 * file, system call 404 (a path and a record to fill: attributes and
 * creation time), system call 402 (a path and the pair {creation time,
 * modification time}: sets the creation time) and system call 403 (a path
 * and 17 to hide the file, 20 to show it). On this kernel fcntl 15 to 17
 * mean F_SETOWN_EX, F_GETOWN_EX and F_GETOWNER_UIDS and would take the product's arguments for something else
 * entirely, and 402 to 404 are other calls or none, so none of them ever
 * reaches it: the stand-in answers them from a store kept per file (device
 * and inode) in the control folder, and traces them.
 *
 * fcntl 16 sets the archive bit (2), 15 clears it, 17 sets the hidden bit
 * (4) and 18 the system bit (8); all four answer 0. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "control.h"
#include "standin.h"

enum { DOS_ARCHIVE = 2, DOS_HIDDEN = 4, DOS_SYSTEM = 8 };

/* The record system call 404 fills, as the product declares it. */
struct dos_status {
    uint32_t attributes;
    uint32_t reserved;
    int64_t create_time;
};

/* The store's entry of (dev, ino): one small file each, so a tree of
 * thousands of copied files costs one entry per call, never a rewrite of
 * every other file's line. */
static void entry_path(dev_t dev, ino_t ino, char *out, size_t size)
{
    snprintf(out, size, "%s/%llu.%llu", ZELK_STANDIN_DOS, (unsigned long long)dev,
             (unsigned long long)ino);
}

/* Reads the entry of (dev, ino) and, when set, clear or new_time asks for a
 * change, writes it back; under the entry's lock, so the calls of all
 * processes follow each other. -1 when the store cannot be used. */
static int store_update(dev_t dev, ino_t ino, uint32_t set, uint32_t clear, uint32_t *attributes,
                        int64_t *create_time, const int64_t *new_time)
{
    const int change = (set | clear) != 0 || new_time != NULL;
    char path[256];
    entry_path(dev, ino, path, sizeof path);
    *attributes = 0;
    *create_time = 0;
    if (change)
        (void)mkdir(ZELK_STANDIN_DOS, 0755);
    int fd = open(path, change ? O_RDWR | O_CREAT | O_CLOEXEC : O_RDONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return change ? -1 : 0; /* no entry: no attributes */
    flock(fd, change ? LOCK_EX : LOCK_SH);
    char text[64];
    ssize_t length = pread(fd, text, sizeof text - 1, 0);
    text[length > 0 ? length : 0] = '\0';
    unsigned long long a = 0;
    long long t = 0;
    if (sscanf(text, "%llu %lld", &a, &t) == 2) {
        *attributes = (uint32_t)a;
        *create_time = t;
    }
    if (change) {
        *attributes = (*attributes | set) & ~clear;
        if (new_time != NULL)
            *create_time = *new_time;
        int n = snprintf(text, sizeof text, "%u %lld\n", *attributes, (long long)*create_time);
        if (ftruncate(fd, 0) == 0)
            (void)!pwrite(fd, text, (size_t)n, 0);
    }
    close(fd); /* releases the lock */
    return 0;
}

/* Control characters, blanks and backslashes of a path as \ooo, so a trace
 * line stays one line. */
static void escaped_path(const char *in, char *out, size_t size)
{
    size_t at = 0;
    for (; *in != '\0' && at + 5 < size; ++in) {
        unsigned char c = (unsigned char)*in;
        if (c <= ' ' || c == '\\' || c == 0x7f)
            at += (size_t)snprintf(out + at, size - at, "\\%03o", c);
        else
            out[at++] = (char)c;
    }
    out[at] = '\0';
}

static int takes_fcntl(unsigned long command) { return command >= 15 && command <= 18; }

static long answer_fcntl(const struct standin_request *request, char *detail, size_t size)
{
    snprintf(detail, size, "arg=0x%lx", (unsigned long)request->args[0]);
    if (!request->stat_taken) { /* the descriptor's fstat, made when it was named, failed */
        errno = EBADF;
        return -1;
    }
    uint32_t attributes;
    int64_t create_time;
    static const uint32_t sets[] = {0, DOS_ARCHIVE, DOS_HIDDEN, DOS_SYSTEM};
    const long command = request->request;
    store_update(request->st.st_dev, request->st.st_ino, sets[command - 15],
                 command == 15 ? DOS_ARCHIVE : 0,
                 &attributes, &create_time, NULL);
    return 0;
}

static int claims_syscall(const struct standin_request *request)
{
    return request->request >= 402 && request->request <= 404;
}

static long answer_syscall(const struct standin_request *request, char *detail, size_t size)
{
    const char *path = (const char *)request->args[0];
    char shown[1024] = "null";
    if (path != NULL)
        escaped_path(path, shown, sizeof shown);
    struct stat st;
    if (request->request == 403)
        snprintf(detail, size, "path=%s value=%ld", shown, request->args[1]);
    else
        snprintf(detail, size, "path=%s", shown);
    if (path == NULL) {
        errno = EFAULT;
        return -1;
    }
    if (stat(path, &st) != 0)
        return -1;
    uint32_t attributes;
    int64_t create_time;
    if (request->request == 403) {
        const long value = request->args[1];
        if (value != 17 && value != 20) {
            errno = EINVAL;
            return -1;
        }
        store_update(st.st_dev, st.st_ino, value == 17 ? DOS_HIDDEN : 0,
                     value == 20 ? DOS_HIDDEN : 0, &attributes, &create_time, NULL);
        return 0;
    }
    if (request->request == 402) {
        const int64_t *times = (const int64_t *)request->args[1];
        if (times == NULL) {
            errno = EFAULT;
            return -1;
        }
        snprintf(detail, size, "path=%s ctime=%lld mtime=%lld", shown, (long long)times[0],
                 (long long)times[1]);
        store_update(st.st_dev, st.st_ino, 0, 0, &attributes, &create_time, &times[0]);
        return 0;
    }
    struct dos_status *out = (struct dos_status *)request->args[1];
    if (out == NULL) {
        errno = EFAULT;
        return -1;
    }
    if (store_update(st.st_dev, st.st_ino, 0, 0, &attributes, &create_time, NULL) != 0) {
        errno = EIO;
        return -1;
    }
    out->attributes = attributes;
    out->reserved = 0;
    out->create_time = create_time;
    return 0;
}

static const struct standin_emulation dos_fcntl = {
    .name = "DOS attribute commands", .call = STANDIN_FCNTL, .takes = takes_fcntl,
    .answer = answer_fcntl};
STANDIN_REGISTER(dos_fcntl)

static const struct standin_emulation dos_syscalls = {
    .name = "DOS attribute calls", .call = STANDIN_SYSCALL, .claims = claims_syscall,
    .answer = answer_syscall};
STANDIN_REGISTER(dos_syscalls)
