/* Disks: a regular file /dev/<name> of the throw-away root stands for a disk
 * drive once the test has made it one. The library answers the block-size
 * requests on it from its size (or one the test chose) and the drive commands from the disk's SMART and
 * identify blocks (disk_control.h), through each of the roads the product
 * uses: plain ATA commands (HDIO_DRIVE_CMD, HDIO_GET_IDENTITY), ATA
 * PASS-THROUGH (16) in SG_IO, and the SoC SATA driver's vendor command in
 * SCSI_IOCTL_SEND_COMMAND. Each trace line shows the bytes the request
 * carried, so a test can check them byte for byte. Real block devices (a
 * loop disk) are never claimed: their requests go to the kernel. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <scsi/scsi_ioctl.h>
#include <scsi/sg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device_files.h"
#include "disk_control.h"
#include "standin.h"

enum { DRIVE_BLOCK = 512 };

/* The disk's name: the device path after its last "/". */
static const char *disk_name(const char *device)
{
    const char *slash = strrchr(device, '/');
    return slash != NULL ? slash + 1 : device;
}

static void disk_file_path(const char *device, const char *what, char *path, size_t size)
{
    snprintf(path, size, "%s/%s.%s", ZELK_STANDIN_DISK_DIR, disk_name(device), what);
}

/* The control file <name>.<what>: its bytes (up to size), or -1. */
static ssize_t read_disk_file(const char *device, const char *what, void *out, size_t size)
{
    char path[512];
    disk_file_path(device, what, path, sizeof path);
    return standin_device_file_read(path, out, size);
}

static int read_block(const char *device, const char *what, unsigned char *out)
{
    if (read_disk_file(device, what, out, DRIVE_BLOCK) != DRIVE_BLOCK) {
        errno = EIO;
        return -1;
    }
    return 0;
}

/* The number a control file holds; 0 when it is missing or empty. */
static int read_decimal(const char *device, const char *what, long *value)
{
    char text[32];
    ssize_t got = read_disk_file(device, what, text, sizeof text - 1);
    if (got <= 0)
        return 0;
    text[got] = '\0';
    *value = strtol(text, NULL, 10);
    return 1;
}

static long decimal_file(const char *device, const char *what, long fallback)
{
    long value = fallback;
    read_decimal(device, what, &value);
    return value;
}

static void hex_bytes(const unsigned char *bytes, size_t count, char *out, size_t size)
{
    size_t at = 0;
    out[0] = '\0';
    for (size_t i = 0; i < count && at + 3 < size; ++i)
        at += (size_t)snprintf(out + at, size - at, "%02x", bytes[i]);
}

/* What an ATA command returns. */
enum ata_reply { ATA_FAILED, ATA_DONE, ATA_DATA, ATA_POWER };

/* Answers ATA command `command` with feature `feature`: a data command
 * fills the 512 bytes at data, check power mode stores the mode. */
static enum ata_reply ata_answer(const char *device, uint8_t command, uint8_t feature,
                                 unsigned char *data, uint8_t *power)
{
    switch (command) {
    case 0xB0: /* SMART */
        switch (feature) {
        case 0xD8: /* enable */
            return ATA_DONE;
        case 0xD0:
            return read_block(device, "smart", data) == 0 ? ATA_DATA : ATA_FAILED;
        case 0xD1:
            return read_block(device, "thresholds", data) == 0 ? ATA_DATA : ATA_FAILED;
        case 0xD5: /* an empty self-test log */
            memset(data, 0, DRIVE_BLOCK);
            return ATA_DATA;
        default:
            errno = EIO;
            return ATA_FAILED;
        }
    case 0xE5:
        *power = (uint8_t)decimal_file(device, "power", 255);
        return ATA_POWER;
    case 0xE0: /* standby immediately */
    case 0xE3: /* standby timer */
        return ATA_DONE;
    case 0xEC:
        return read_block(device, "identify", data) == 0 ? ATA_DATA : ATA_FAILED;
    default: /* no packet device here */
        errno = EIO;
        return ATA_FAILED;
    }
}

static long drive_cmd(const struct standin_request *r, char *detail, size_t size)
{
    unsigned char *args = (unsigned char *)r->args[0];
    if (args == NULL) {
        snprintf(detail, size, "args=-");
        errno = EINVAL;
        return -1;
    }
    char hex[16];
    hex_bytes(args, 4, hex, sizeof hex);
    snprintf(detail, size, "args=%s", hex);
    uint8_t power = 0;
    switch (ata_answer(r->device, args[0], args[2], args + 4, &power)) {
    case ATA_FAILED:
        return -1;
    case ATA_POWER:
        args[2] = power; /* the sector count register comes back in args[2] */
        return 0;
    default:
        return 0;
    }
}

static long get_identity(const struct standin_request *r, char *detail, size_t size)
{
    snprintf(detail, size, "identity");
    unsigned char *id = (unsigned char *)r->args[0];
    if (id == NULL) {
        errno = EFAULT;
        return -1;
    }
    return read_block(r->device, "identify", id);
}

/* The ATA status return descriptor of a pass-through with CK_COND. */
static void sat_sense(struct sg_io_hdr *h, uint8_t count)
{
    unsigned char sense[22] = {0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 14, 0x09, 0x0C};
    sense[13] = count;
    sense[21] = 0x50; /* status: ready */
    size_t n = h->mx_sb_len < sizeof sense ? h->mx_sb_len : sizeof sense;
    if (h->sbp != NULL && n > 0)
        memcpy(h->sbp, sense, n);
    h->sb_len_wr = (unsigned char)n;
    h->status = 0x02; /* CHECK CONDITION */
    h->masked_status = 0x01;
}

static long sg_io(const struct standin_request *r, char *detail, size_t size)
{
    struct sg_io_hdr *h = (struct sg_io_hdr *)r->args[0];
    if (h == NULL) {
        errno = EFAULT;
        return -1;
    }
    char cdb[80] = "";
    if (h->cmdp != NULL)
        hex_bytes(h->cmdp, h->cmd_len < 32 ? h->cmd_len : 32, cdb, sizeof cdb);
    snprintf(detail, size, "id=%c dir=%d len=%u sb=%u timeout=%u cdb=%s", h->interface_id,
             h->dxfer_direction, h->dxfer_len, h->mx_sb_len, h->timeout, cdb);
    if (h->interface_id != 'S' || h->cmdp == NULL || h->cmd_len != 16 || h->cmdp[0] != 0x85) {
        errno = EINVAL;
        return -1;
    }
    const unsigned char *c = h->cmdp;
    if (c[14] == 0xB0 && (c[10] != 0x4F || c[12] != 0xC2)) {
        errno = EIO;
        return -1;
    }
    h->status = h->masked_status = 0;
    h->host_status = h->driver_status = 0;
    h->sb_len_wr = 0;
    h->resid = 0;
    unsigned char data[DRIVE_BLOCK];
    uint8_t power = 0;
    switch (ata_answer(r->device, c[14], c[4], data, &power)) {
    case ATA_FAILED:
        return -1;
    case ATA_DATA:
        if (h->dxfer_direction != SG_DXFER_FROM_DEV || h->dxferp == NULL ||
            h->dxfer_len < DRIVE_BLOCK) {
            errno = EINVAL;
            return -1;
        }
        memcpy(h->dxferp, data, DRIVE_BLOCK);
        return 0;
    case ATA_POWER:
        if (c[2] & 0x20)
            sat_sense(h, power);
        return 0;
    default:
        return 0;
    }
}

/* The SoC driver's request: lengths, the 6-byte vendor command block, the
 * ATA header at byte 14; the reply lands at byte 14, the power mode in the
 * header's fourth byte. */
static long send_command(const struct standin_request *r, char *detail, size_t size)
{
    unsigned char *b = (unsigned char *)r->args[0];
    if (b == NULL) {
        snprintf(detail, size, "bytes=-");
        errno = EINVAL;
        return -1;
    }
    char hex[64];
    hex_bytes(b, 18, hex, sizeof hex);
    snprintf(detail, size, "bytes=%s", hex);
    static const unsigned char vendor[6] = {0x0C, 0, 0, 0, 0x06, 0};
    uint32_t out_length;
    memcpy(&out_length, b + 4, sizeof out_length);
    if (memcmp(b + 8, vendor, sizeof vendor) != 0 || out_length < 14 + DRIVE_BLOCK - 8) {
        errno = EINVAL;
        return -1;
    }
    unsigned char *header = b + 14;
    unsigned char data[DRIVE_BLOCK];
    uint8_t power = 0;
    switch (ata_answer(r->device, header[0], header[2], data, &power)) {
    case ATA_FAILED:
        return -1;
    case ATA_DATA:
        memcpy(header, data, DRIVE_BLOCK);
        return 0;
    case ATA_POWER:
        header[3] = power;
        return 0;
    default:
        return 0;
    }
}

static long block_size(const struct standin_request *r, char *detail, size_t size)
{
    /* The file's own size is asked for only when the test chose none. */
    long chosen;
    long long bytes;
    if (read_decimal(r->device, "size", &chosen)) {
        bytes = chosen;
    } else {
        if (!r->stat_taken) {
            errno = EBADF;
            return -1;
        }
        bytes = (long long)r->st.st_size;
    }
    /* A driver that answers the 64-bit request with 0 (the older one still
     * counts). */
    if (r->request == BLKGETSIZE64)
        bytes = decimal_file(r->device, "size64", bytes);
    snprintf(detail, size, "bytes=%lld", bytes);
    if ((void *)r->args[0] == NULL) {
        errno = EFAULT;
        return -1;
    }
    if (r->request == BLKGETSIZE64)
        *(uint64_t *)r->args[0] = (uint64_t)bytes;
    else
        *(unsigned long *)r->args[0] = (unsigned long)(bytes / 512);
    return 0;
}

static int takes(unsigned long request)
{
    switch (request) {
    case BLKGETSIZE64:
    case BLKGETSIZE:
    case HDIO_DRIVE_CMD:
    case HDIO_GET_IDENTITY:
    case SG_IO:
    case SCSI_IOCTL_SEND_COMMAND:
        return 1;
    default:
        return 0;
    }
}

static int claims(const struct standin_request *r)
{
    if (strncmp(r->device, "/dev/", 5) != 0 || !r->stat_taken || !S_ISREG(r->st.st_mode))
        return 0;
    char marker[512];
    disk_file_path(r->device, "disk", marker, sizeof marker);
    return standin_device_file_exists(marker);
}

static long answer(const struct standin_request *r, char *detail, size_t size)
{
    switch (r->request) {
    case HDIO_DRIVE_CMD:
        return drive_cmd(r, detail, size);
    case HDIO_GET_IDENTITY:
        return get_identity(r, detail, size);
    case SG_IO:
        return sg_io(r, detail, size);
    case SCSI_IOCTL_SEND_COMMAND:
        return send_command(r, detail, size);
    default:
        return block_size(r, detail, size);
    }
}

static const struct standin_emulation disk_requests = {
    .name = "disk", .call = STANDIN_IOCTL, .takes = takes, .claims = claims, .answer = answer};
STANDIN_REGISTER(disk_requests)
