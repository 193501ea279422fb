/* MTD devices: each /dev/mtdN of the throw-away root is a regular file that
 * holds the partition's flash. The library answers the MTD requests on it as
 * a NOR flash chip would, and keeps every write to it to NOR rules:
 *  - a write only clears bits (new = old AND data), so writing without an
 *    erase shows up as a failed read-back, never as a silent overwrite;
 *  - an erase fills whole erase blocks with 0xFF, must be aligned to them and
 *    fails while the device is locked; writes fail while it is locked too;
 *  - the device neither grows by writing nor shrinks by being opened for
 *    writing: O_TRUNC is dropped, writes stop at its end (ENOSPC there);
 *  - the appliance kernel's extent request sets the partition's extent (the
 *    file takes the new length, new flash reads as erased) and records it;
 *    its FIS request rewrites flash address, length and data length of the
 *    named entry of the directory on the device it is issued on, big-endian,
 *    leaving every other byte of the entry as it was; a test may have one
 *    entry read back with another data length after its rewrite;
 *  - read() and write() on a device are traced ("read"/"write" lines with
 *    offset and byte count) and can be failed by fault rules of those kinds;
 *    a write() of any other file only by a "write" rule naming its path.
 * The erase size, the lock flag and the last extent live in the control
 * folder (devices_control.h), so they hold across processes. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "devices_control.h"
#include "mtd_flash.h"
#include "net_links.h"
#include "open_refusal.h"
#include "standin.h"
#include "updater/internal/fis_codec.h"
#include "zelk_mtd.h"

/* ---- The device and its control files ---- */

int standin_mtd_number(const char *path)
{
    static const char prefix[] = "/dev/mtd";
    if (path == NULL || strncmp(path, prefix, sizeof prefix - 1) != 0)
        return -1;
    const char *digits = path + sizeof prefix - 1;
    if (*digits == '\0' || strlen(digits) > 4)
        return -1;
    for (const char *p = digits; *p != '\0'; ++p)
        if (*p < '0' || *p > '9')
            return -1;
    return atoi(digits);
}

static void control_path(int n, const char *suffix, char *out, size_t size)
{
    snprintf(out, size, "%s/mtd%d.%s", ZELK_STANDIN_MTD_DIR, n, suffix);
}

int standin_mtd_write_control(const char *path, const char *text)
{
    if (mkdir(ZELK_STANDIN_MTD_DIR, 0755) != 0 && errno != EEXIST)
        return -1;
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    size_t len = strlen(text);
    int ok = standin_real_write(fd, text, len) == (ssize_t)len;
    return close(fd) == 0 && ok ? 0 : -1;
}

int standin_mtd_fill_erased(int fd, off_t from, off_t to)
{
    char ff[4096];
    memset(ff, 0xFF, sizeof ff);
    while (from < to) {
        size_t n = (size_t)(to - from) < sizeof ff ? (size_t)(to - from) : sizeof ff;
        ssize_t put = pwrite(fd, ff, n, from);
        if (put <= 0)
            return -1;
        from += put;
    }
    return 0;
}

static unsigned erase_size(int n)
{
    char path[128], text[32];
    control_path(n, "erasesize", path, sizeof path);
    if (standin_read_control(path, text, sizeof text) < 0)
        return ZELK_STANDIN_MTD_DEFAULT_ERASESIZE;
    return (unsigned)strtoul(text, NULL, 10);
}

static int locked(int n)
{
    char path[128];
    control_path(n, "locked", path, sizeof path);
    return access(path, F_OK) == 0;
}

static int write_control(int n, const char *suffix, const char *text)
{
    char path[128];
    control_path(n, suffix, path, sizeof path);
    return standin_mtd_write_control(path, text);
}

static int set_locked(int n, int on)
{
    if (on)
        return write_control(n, "locked", "1\n");
    char path[128];
    control_path(n, "locked", path, sizeof path);
    return unlink(path) == 0 || errno == ENOENT ? 0 : -1;
}

/* A descriptor for the emulation's own reads and writes of the flash: the
 * caller's may be write-only, as dd's is. -1 (errno EBADF) when the caller's
 * descriptor may not write. */
static int flash_for_writing(int fd, const char *device)
{
    int mode = standin_real_fcntl(fd, F_GETFL, NULL);
    if (mode < 0)
        return -1;
    if ((mode & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return -1;
    }
    return open(device, O_RDWR | O_CLOEXEC);
}

static off_t device_size(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 ? st.st_size : -1;
}

/* ---- The requests ---- */

static long get_info(int fd, int n, struct mtd_info_user *info, char *detail, size_t size)
{
    off_t bytes = device_size(fd);
    if (bytes < 0)
        return -1;
    memset(info, 0, sizeof *info);
    info->type = MTD_NORFLASH;
    info->flags = MTD_CAP_NORFLASH;
    info->size = (__u32)bytes;
    info->erasesize = erase_size(n);
    info->writesize = 1;
    snprintf(detail, size, "size=0x%x erasesize=0x%x", info->size, info->erasesize);
    return 0;
}

static long erase(int fd, int n, const struct erase_info_user *range, char *detail, size_t size)
{
    /* fd: the emulation's own read-write descriptor. */
    snprintf(detail, size, "start=0x%x length=0x%x", range->start, range->length);
    unsigned block = erase_size(n);
    off_t bytes = device_size(fd);
    if (block == 0 || bytes < 0 || range->start % block != 0 || range->length % block != 0 ||
        (off_t)range->start + (off_t)range->length > bytes) {
        errno = EINVAL;
        return -1;
    }
    if (locked(n)) {
        errno = EIO;
        return -1;
    }
    return standin_mtd_fill_erased(fd, range->start, (off_t)range->start + range->length);
}

static long lock(int fd, int n, int on, const struct erase_info_user *range, char *detail,
                 size_t size)
{
    snprintf(detail, size, "start=0x%x length=0x%x", range->start, range->length);
    off_t bytes = device_size(fd);
    if (bytes < 0 || (off_t)range->start + (off_t)range->length > bytes) {
        errno = EINVAL;
        return -1;
    }
    return set_locked(n, on);
}

static long set_extent(int fd, int n, const ZELKMTDEXTENT *extent, char *detail, size_t size)
{
    snprintf(detail, size, "start=0x%x size=0x%x", extent->start, extent->size);
    char text[64];
    snprintf(text, sizeof text, "%x %x\n", extent->start, extent->size);
    off_t old = device_size(fd);
    if (old < 0 || write_control(n, "extent", text) != 0)
        return -1;
    if (ftruncate(fd, extent->size) != 0)
        return -1;
    return (off_t)extent->size > old ? standin_mtd_fill_erased(fd, old, extent->size) : 0;
}

/* The entry whose read-back a test has made show another data length
 * (mtdN.fis_misread): 1 with its name and that length, else 0. */
static int misread_rule(int n, char *name, size_t name_size, uint32_t *data_length)
{
    char path[128], text[128];
    control_path(n, "fis_misread", path, sizeof path);
    if (standin_read_control(path, text, sizeof text) < 0)
        return 0;
    unsigned value;
    int at = 0;
    if (sscanf(text, "%x %n", &value, &at) != 1 || at == 0)
        return 0;
    size_t len = strcspn(text + at, "\n");
    if (len == 0 || len >= name_size)
        return 0;
    memcpy(name, text + at, len);
    name[len] = '\0';
    *data_length = value;
    return 1;
}

/* After the rewrite of the named entry, its reads show the rule's length. */
static void arm_misread(int n, const char *rewritten)
{
    char name[ZELK_FIS_NAME_SIZE + 1];
    uint32_t length;
    if (misread_rule(n, name, sizeof name, &length) && strcmp(name, rewritten) == 0)
        (void)write_control(n, "fis_misread.armed", "1\n");
}

/* Offset of the named entry in the directory on fd, or -1. */
static off_t entry_offset(int fd, const char *name)
{
    for (off_t at = 0;; at += ZELK_FIS_ENTRY_SIZE) {
        uint8_t raw[ZELK_FIS_ENTRY_SIZE];
        if (pread(fd, raw, sizeof raw, at) != (ssize_t)sizeof raw || raw[0] == FIS_END_MARK)
            return -1;
        if (FisNameIs(raw, name))
            return at;
    }
}

/* The bytes of a read at offset `at` as the armed rule shows them: the
 * entry's data length field replaced wherever the read covers it. */
static void misread(int fd, int n, off_t at, unsigned char *data, ssize_t got)
{
    char path[128];
    control_path(n, "fis_misread.armed", path, sizeof path);
    char name[ZELK_FIS_NAME_SIZE + 1];
    uint32_t length;
    if (got <= 0 || access(path, F_OK) != 0 || !misread_rule(n, name, sizeof name, &length))
        return;
    const off_t entry = entry_offset(fd, name);
    if (entry < 0)
        return;
    uint8_t field[4];
    FisStoreBe32(field, length);
    for (int i = 0; i < 4; ++i) {
        const off_t byte = entry + FIS_OFF_DATA_LENGTH + i;
        if (byte >= at && byte < at + got)
            data[byte - at] = field[i];
    }
}

static long modify_fis(int fd, int n, const FISENTRYMOD *mod, char *detail, size_t size)
{
    char name[ZELK_FIS_NAME_SIZE + 1];
    memcpy(name, mod->name, ZELK_FIS_NAME_SIZE);
    name[ZELK_FIS_NAME_SIZE] = '\0';
    snprintf(detail, size, "name=%s flash=0x%x size=0x%x datalen=0x%x", name, mod->flash_base,
             mod->size, mod->data_length);
    const off_t at = entry_offset(fd, name);
    if (at < 0) {
        errno = ENOENT;
        return -1;
    }
    uint8_t raw[ZELK_FIS_ENTRY_SIZE];
    if (pread(fd, raw, sizeof raw, at) != (ssize_t)sizeof raw)
        return -1;
    FisApplyMod(raw, mod);
    if (pwrite(fd, raw, sizeof raw, at) != (ssize_t)sizeof raw)
        return -1;
    arm_misread(n, name);
    return 0;
}

static int takes(unsigned long request)
{
    switch (request) {
    case MEMGETINFO:
    case MEMERASE:
    case MEMLOCK:
    case MEMUNLOCK:
    case ZELK_MTD_SET_EXTENT:
    case ZELK_MTD_MODIFY_FIS:
        return 1;
    default:
        return 0;
    }
}

static int claims(const struct standin_request *request)
{
    return standin_mtd_number(request->device) >= 0;
}

static long changing_request(const struct standin_request *request, int n, void *arg, char *detail,
                             size_t size)
{
    int fd = flash_for_writing(request->fd, request->device);
    if (fd < 0)
        return -1;
    long result;
    switch (request->request) {
    case MEMERASE:
        result = erase(fd, n, arg, detail, size);
        break;
    case ZELK_MTD_SET_EXTENT:
        result = set_extent(fd, n, arg, detail, size);
        break;
    default:
        result = modify_fis(fd, n, arg, detail, size);
        break;
    }
    int error = errno;
    close(fd);
    errno = error;
    return result;
}

static long answer(const struct standin_request *request, char *detail, size_t size)
{
    const int n = standin_mtd_number(request->device);
    void *arg = (void *)request->args[0];
    if (arg == NULL) {
        errno = EFAULT;
        return -1;
    }
    switch (request->request) {
    case MEMGETINFO:
        return get_info(request->fd, n, arg, detail, size);
    case MEMLOCK:
        return lock(request->fd, n, 1, arg, detail, size);
    case MEMUNLOCK:
        return lock(request->fd, n, 0, arg, detail, size);
    default:
        return changing_request(request, n, arg, detail, size);
    }
}

static const struct standin_emulation mtd_requests = {
    .name = "MTD", .call = STANDIN_IOCTL, .takes = takes, .claims = claims, .answer = answer};
STANDIN_REGISTER(mtd_requests)

/* ---- Opening, writing and reading ---- */

typedef int (*open_fn)(const char *, int, ...);
typedef int (*openat_fn)(int, const char *, int, ...);
typedef ssize_t (*write_fn)(int, const void *, size_t);
typedef ssize_t (*read_fn)(int, void *, size_t);

static int needs_mode(int flags) { return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE; }

/* The mode argument, which is there only when the flags call for one. */
#define MODE_ARG(flags, mode)                                                                      \
    do {                                                                                           \
        if (needs_mode(flags)) {                                                                   \
            va_list ap;                                                                            \
            va_start(ap, flags);                                                                   \
            (mode) = va_arg(ap, mode_t);                                                           \
            va_end(ap);                                                                            \
        }                                                                                          \
    } while (0)

/* A device is never emptied by being opened for writing. */
static int device_flags(const char *path, int flags)
{
    return standin_mtd_number(path) >= 0 ? flags & ~O_TRUNC : flags;
}

int open(const char *path, int flags, ...)
{
    static void *cache;
    mode_t mode = 0;
    MODE_ARG(flags, mode);
    if (standin_open_refused(path))
        return -1;
    char served[256];
    path = standin_served_path(path, served, sizeof served);
    return ((open_fn)standin_next(&cache, "open"))(path, device_flags(path, flags), mode);
}

int open64(const char *path, int flags, ...)
{
    static void *cache;
    mode_t mode = 0;
    MODE_ARG(flags, mode);
    if (standin_open_refused(path))
        return -1;
    char served[256];
    path = standin_served_path(path, served, sizeof served);
    return ((open_fn)standin_next(&cache, "open64"))(path, device_flags(path, flags), mode);
}

int openat(int dirfd, const char *path, int flags, ...)
{
    static void *cache;
    mode_t mode = 0;
    MODE_ARG(flags, mode);
    if (standin_open_refused(path))
        return -1;
    return ((openat_fn)standin_next(&cache, "openat"))(dirfd, path, device_flags(path, flags), mode);
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    static void *cache;
    mode_t mode = 0;
    MODE_ARG(flags, mode);
    if (standin_open_refused(path))
        return -1;
    return ((openat_fn)standin_next(&cache, "openat64"))(dirfd, path, device_flags(path, flags),
                                                          mode);
}

static ssize_t refused(const char *call, const char *device, const char *detail, int error)
{
    standin_trace(call, device, 0, detail, -1, error);
    errno = error;
    return -1;
}

/* Whether the descriptor may name an emulated device. Those are files of
 * the root's /dev, so a descriptor on any other file system is none: one
 * fstat tells that, where naming the descriptor is a look-up in /proc, and
 * every read and write of every program in the root asks. When either
 * query fails the descriptor's name decides, as before. The fstat is left
 * in st for the naming when taken says it was made. */
static int may_be_device(int fd, struct stat *st, int *taken)
{
    static dev_t dev_fs;
    static int dev_known;
    const int saved = errno;
    *taken = 0;
    if (!__atomic_load_n(&dev_known, __ATOMIC_ACQUIRE)) {
        struct stat dev;
        if (stat("/dev", &dev) != 0) {
            errno = saved;
            return 1;
        }
        __atomic_store_n(&dev_fs, dev.st_dev, __ATOMIC_RELAXED);
        __atomic_store_n(&dev_known, 1, __ATOMIC_RELEASE);
    }
    *taken = fstat(fd, st) == 0;
    const int maybe = !*taken || st->st_dev == __atomic_load_n(&dev_fs, __ATOMIC_RELAXED);
    errno = saved;
    return maybe;
}

/* NOR programming at the descriptor's offset: bits only go from 1 to 0. */
static ssize_t program(int fd, int n, const char *device, const unsigned char *data, size_t count)
{
    char detail[128];
    off_t at = lseek(fd, 0, SEEK_CUR);
    off_t bytes = device_size(fd);
    snprintf(detail, sizeof detail, "offset=0x%llx bytes=0x%zx", (long long)at, count);
    const int fault = standin_fault("write", device, 0);
    if (fault != 0)
        return refused("write", device, "fault", fault);
    if (at < 0 || bytes < 0)
        return refused("write", device, detail, errno);
    if (locked(n))
        return refused("write", device, detail, EROFS);
    if (count > 0 && at >= bytes)
        return refused("write", device, detail, ENOSPC);
    if ((off_t)count > bytes - at)
        count = (size_t)(bytes - at);
    int flash = flash_for_writing(fd, device);
    if (flash < 0)
        return refused("write", device, detail, errno);
    size_t done = 0;
    while (done < count) {
        unsigned char old[4096];
        size_t chunk = count - done < sizeof old ? count - done : sizeof old;
        if (pread(flash, old, chunk, at + (off_t)done) != (ssize_t)chunk)
            break;
        for (size_t i = 0; i < chunk; ++i)
            old[i] &= data[done + i];
        if (pwrite(flash, old, chunk, at + (off_t)done) != (ssize_t)chunk)
            break;
        done += chunk;
    }
    close(flash);
    if (done < count)
        return refused("write", device, detail, EIO);
    lseek(fd, at + (off_t)count, SEEK_SET);
    standin_trace("write", device, 0, detail, (long)count, 0);
    return (ssize_t)count;
}

ssize_t write(int fd, const void *data, size_t count)
{
    static void *cache;
    const write_fn next = (write_fn)standin_next(&cache, "write");
    struct stat st;
    int taken;
    if (!may_be_device(fd, &st, &taken)) {
        if (standin_file_write_refused(fd, taken ? &st : NULL))
            return -1;
        return next(fd, data, count);
    }
    char device[64];
    standin_descriptor_name(fd, taken ? &st : NULL, device, sizeof device);
    const int n = standin_mtd_number(device);
    if (n >= 0)
        return program(fd, n, device, data, count);
    return next(fd, data, count);
}

/* Reads of a device are the file's own; they are traced and may be failed,
 * so a test can fail the read-back of a rewrite. Only read() itself: reads
 * through stdio or pread pass unseen (the test side looks at the flash with
 * pread, which must count against no fault). */
ssize_t read(int fd, void *data, size_t count)
{
    static void *cache;
    const read_fn next = (read_fn)standin_next(&cache, "read");
    struct stat st;
    int taken;
    if (!may_be_device(fd, &st, &taken))
        return next(fd, data, count);
    char device[64];
    standin_descriptor_name(fd, taken ? &st : NULL, device, sizeof device);
    if (standin_mtd_number(device) < 0)
        return next(fd, data, count);
    char detail[128];
    const off_t at = lseek(fd, 0, SEEK_CUR);
    snprintf(detail, sizeof detail, "offset=0x%llx bytes=0x%zx", (long long)at, count);
    const int fault = standin_fault("read", device, 0);
    if (fault != 0)
        return refused("read", device, "fault", fault);
    const ssize_t got = next(fd, data, count);
    const int error = errno;
    misread(fd, standin_mtd_number(device), at, data, got);
    standin_trace("read", device, 0, detail, (long)got, error);
    errno = error;
    return got;
}
