/* A board whose whole flash is one device, laid out by its kernel in blocks
 * of 16384 bytes. Its 8 partitions stay what every emulated MTD device is,
 * the regular files /dev/mtd0 to /dev/mtd7 with NOR rules (mtd.c), so that
 * reading, writing and erasing a partition need nothing new; what this adds
 * is the layout the kernel keeps and its three requests on /dev/mtd0:
 *  - format ('M' 24, the flash units): erases the whole flash and forgets
 *    the layout: every partition is empty, every data length 0;
 *  - partition ('M' 25, 8 block counts): lays the partitions out afresh,
 *    each that many blocks of erased flash, provided they fit the units of
 *    the last format (ENOSPC otherwise);
 *  - layout ('M' 26): 8 pairs {length, data length}; the lengths are the
 *    partitions' sizes, the data lengths what the test set or 0 after a
 *    format or a new layout (writes do not change them: nothing reads them
 *    back after a rewrite).
 * Without the control file (devices_control.h) the board is not of this
 * kind and the requests fail with ENOTTY, as on a kernel without them. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "devices_control.h"
#include "mtd_flash.h"
#include "standin.h"
#include "updt_flash.h"

enum { PARTS = UPDT_MSYS_PARTITIONS };

struct layout {
    unsigned long units;
    unsigned long data_length[PARTS];
};

static int read_layout(struct layout *out)
{
    char text[512];
    if (standin_read_control(ZELK_STANDIN_MTD_WHOLE, text, sizeof text) < 0) {
        errno = ENOTTY;
        return -1;
    }
    unsigned long *d = out->data_length;
    if (sscanf(text, "%lu %lu %lu %lu %lu %lu %lu %lu %lu", &out->units, &d[0], &d[1], &d[2],
               &d[3], &d[4], &d[5], &d[6], &d[7]) != 1 + PARTS) {
        errno = EIO;
        return -1;
    }
    return 0;
}

/* A layout holding nothing: the given units, every data length 0. */
static int write_empty_layout(unsigned long units)
{
    char text[64];
    snprintf(text, sizeof text, "%lu 0 0 0 0 0 0 0 0\n", units);
    return standin_mtd_write_control(ZELK_STANDIN_MTD_WHOLE, text);
}

static void partition_path(int i, char *out, size_t size) { snprintf(out, size, "/dev/mtd%d", i); }

/* Partition i becomes `bytes` of erased flash. */
static int lay_out(int i, off_t bytes)
{
    char path[32], control[128], text[32];
    partition_path(i, path, sizeof path);
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    int rc = ftruncate(fd, 0) == 0 && standin_mtd_fill_erased(fd, 0, bytes) == 0 ? 0 : -1;
    close(fd);
    snprintf(control, sizeof control, "%s/mtd%d.erasesize", ZELK_STANDIN_MTD_DIR, i);
    snprintf(text, sizeof text, "%u\n", UPDT_MSYS_BLOCK_SIZE);
    return rc == 0 ? standin_mtd_write_control(control, text) : -1;
}

static long format(const uint32_t *units, char *detail, size_t size)
{
    snprintf(detail, size, "units=%u", *units);
    if (*units == 0) {
        errno = EINVAL;
        return -1;
    }
    for (int i = 0; i < PARTS; ++i)
        if (lay_out(i, 0) != 0)
            return -1;
    return write_empty_layout(*units);
}

static long partition(const struct layout *now, const uint32_t *blocks, char *detail, size_t size)
{
    uint64_t total = 0;
    size_t at = (size_t)snprintf(detail, size, "blocks=");
    for (int i = 0; i < PARTS; ++i) {
        total += blocks[i];
        if (at < size)
            at += (size_t)snprintf(detail + at, size - at, i ? ",%u" : "%u", blocks[i]);
    }
    if (total > now->units) {
        errno = ENOSPC;
        return -1;
    }
    for (int i = 0; i < PARTS; ++i)
        if (lay_out(i, (off_t)blocks[i] * UPDT_MSYS_BLOCK_SIZE) != 0)
            return -1;
    return write_empty_layout(now->units);
}

static long get_layout(const struct layout *now, uint32_t *pairs, char *detail, size_t size)
{
    size_t at = (size_t)snprintf(detail, size, "lengths=");
    for (int i = 0; i < PARTS; ++i) {
        char path[32];
        struct stat st;
        partition_path(i, path, sizeof path);
        pairs[2 * i] = stat(path, &st) == 0 ? (uint32_t)st.st_size : 0;
        pairs[2 * i + 1] = (uint32_t)now->data_length[i];
        if (at < size)
            at += (size_t)snprintf(detail + at, size - at, i ? ",0x%x" : "0x%x", pairs[2 * i]);
    }
    return 0;
}

static int takes(unsigned long request)
{
    return request == ZELK_MTD_MSYS_FORMAT || request == ZELK_MTD_MSYS_PARTITION ||
           request == ZELK_MTD_MSYS_GET_LAYOUT;
}

static int claims(const struct standin_request *request)
{
    return strcmp(request->device, UPDT_MSYS_DEVICE) == 0;
}

static long answer(const struct standin_request *request, char *detail, size_t size)
{
    void *arg = (void *)request->args[0];
    struct layout now;
    if (read_layout(&now) != 0)
        return -1;
    if (arg == NULL) {
        errno = EFAULT;
        return -1;
    }
    switch (request->request) {
    case ZELK_MTD_MSYS_FORMAT:
        return format(arg, detail, size);
    case ZELK_MTD_MSYS_PARTITION:
        return partition(&now, arg, detail, size);
    default:
        return get_layout(&now, arg, detail, size);
    }
}

static const struct standin_emulation whole_flash = {
    .name = "whole flash", .call = STANDIN_IOCTL, .takes = takes, .claims = claims,
    .answer = answer};
STANDIN_REGISTER(whole_flash)
