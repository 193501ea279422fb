/* md arrays: the array-information request and the appliance kernel's
 * array-status and sync-status requests on /dev/mdN, answered from the
 * array's control files (md_control.h), whether /dev/mdN is a regular file
 * or a real block device standing in for it. The size request is the disk
 * emulation's (a regular file) or the kernel's (a block device). */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/major.h>
#include <linux/raid/md_u.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "device_files.h"
#include "md_control.h"
#include "standin.h"
#include "zelk_raid.h"

/* N of "/dev/mdN", or -1. */
static int md_number(const char *device)
{
    if (strncmp(device, "/dev/md", 7) != 0 || device[7] == '\0')
        return -1;
    int n = 0;
    for (const char *p = device + 7; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || n > 100000)
            return -1;
        n = n * 10 + (*p - '0');
    }
    return n;
}

static void md_file_path(int n, const char *what, char *path, size_t size)
{
    snprintf(path, size, "%s/md%d.%s", ZELK_STANDIN_MD_DIR, n, what);
}

static ssize_t read_md_file(int n, const char *what, void *out, size_t size)
{
    char path[256];
    md_file_path(n, what, path, sizeof path);
    return standin_device_file_read(path, out, size);
}

static int md_takes(unsigned long request)
{
    return request == GET_ARRAY_INFO || request == ZELK_MD_ARRAY_STATUS ||
           request == ZELK_MD_SYNC_STATUS;
}

static int md_claims(const struct standin_request *r) { return md_number(r->device) >= 0; }

static long md_answer(const struct standin_request *r, char *detail, size_t size)
{
    const int n = md_number(r->device);
    /* Only the information request needs the record; the others ask only
     * whether the array is active, which its presence tells. */
    mdu_array_info_t info;
    int active;
    if (r->request == GET_ARRAY_INFO) {
        active = read_md_file(n, "info", &info, sizeof info) == (ssize_t)sizeof info;
    } else {
        char info_path[256];
        md_file_path(n, "info", info_path, sizeof info_path);
        active = standin_device_file_exists(info_path);
    }
    if (!active) {
        snprintf(detail, size, "stopped");
        errno = ENODEV;
        return -1;
    }
    void *arg = (void *)r->args[0];
    if (arg == NULL) {
        errno = EFAULT;
        return -1;
    }
    char text[128];
    ssize_t got;
    if (r->request == GET_ARRAY_INFO) {
        snprintf(detail, size, "info level=%d raid_disks=%d", info.level, info.raid_disks);
        memcpy(arg, &info, sizeof info);
        return 0;
    }
    if (r->request == ZELK_MD_ARRAY_STATUS) {
        got = read_md_file(n, "status", text, sizeof text - 1);
        text[got > 0 ? got : 0] = '\0';
        int32_t word = (int32_t)strtol(text, NULL, 10);
        snprintf(detail, size, "status=%d", word);
        memcpy(arg, &word, sizeof word);
        return 0;
    }
    uint64_t words[3] = {0, 0, 0};
    got = read_md_file(n, "sync", text, sizeof text - 1);
    if (got > 0) {
        text[got] = '\0';
        char *p = text;
        for (int i = 0; i < 3; ++i)
            words[i] = strtoull(p, &p, 10);
    }
    snprintf(detail, size, "sync=%llu,%llu,%llu", (unsigned long long)words[0],
             (unsigned long long)words[1], (unsigned long long)words[2]);
    memcpy(arg, words, sizeof words);
    return 0;
}

static const struct standin_emulation md_requests = {
    .name = "md", .call = STANDIN_IOCTL, .takes = md_takes, .claims = md_claims,
    .answer = md_answer};
STANDIN_REGISTER(md_requests)
