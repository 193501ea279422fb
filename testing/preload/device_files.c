/* The copy of the devices' control files (device_files.h). A small table
 * of files by path, each with the generation it was read at; a file not
 * read at the current generation is read again, a missing one is kept as
 * missing. When the table is in use (another thread, or a signal handler
 * that interrupted its user), or a file or path is too long for it, the
 * file is read as it was without a copy. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "device_files.h"
#include "disk_control.h"
#include "md_control.h"
#include "rules_copy.h"
#include "standin.h"

enum { COPIES = 128, COPY_PATH = 128, COPY_BYTES = 512 };

static struct copy {
    char path[COPY_PATH]; /* "" unused */
    uint32_t hash;        /* of the path, compared first */
    uint64_t generation;
    ssize_t length; /* -1: missing */
    unsigned char bytes[COPY_BYTES];
} copies[COPIES];
static unsigned next_replaced;
static int busy;

/* One read of the file, as the emulations always made. */
static ssize_t read_now(const char *path, void *out, size_t size)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const ssize_t got = standin_real_read(fd, out, size);
    close(fd);
    return got;
}

static uint32_t path_hash(const char *path, size_t length)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < length; ++i)
        h = (h ^ (unsigned char)path[i]) * 16777619u;
    return h;
}

/* The file's copy at the current generation, read now when it has none;
 * NULL when no copy can serve. */
static const struct copy *current_copy(const char *path)
{
    const uint64_t *word = standin_generation_word();
    const size_t length = strlen(path);
    if (word == NULL || length == 0 || length >= COPY_PATH)
        return NULL;
    const uint64_t now = __atomic_load_n(word, __ATOMIC_ACQUIRE);
    const uint32_t hash = path_hash(path, length);
    struct copy *c = NULL, *unused = NULL;
    for (int i = 0; i < COPIES && c == NULL; ++i) {
        if (copies[i].hash == hash && copies[i].path[0] != '\0' &&
            strcmp(copies[i].path, path) == 0)
            c = &copies[i];
        else if (unused == NULL && copies[i].path[0] == '\0')
            unused = &copies[i];
    }
    if (c != NULL && c->generation == now)
        return c;
    if (c == NULL)
        c = unused != NULL ? unused : &copies[next_replaced++ % COPIES];
    /* A change after the word was read raises it again: the next request
     * reads the file once more. */
    memcpy(c->path, path, length + 1);
    c->hash = hash;
    c->generation = now;
    c->length = read_now(path, c->bytes, sizeof c->bytes);
    return c;
}

ssize_t standin_device_file_read(const char *path, void *out, size_t size)
{
    if (size <= COPY_BYTES && __atomic_exchange_n(&busy, 1, __ATOMIC_ACQUIRE) == 0) {
        const struct copy *c = current_copy(path);
        ssize_t got = -1;
        if (c != NULL && c->length >= 0) {
            got = (size_t)c->length < size ? c->length : (ssize_t)size;
            memcpy(out, c->bytes, (size_t)got);
        }
        __atomic_store_n(&busy, 0, __ATOMIC_RELEASE);
        if (c != NULL)
            return got;
    }
    return read_now(path, out, size);
}

int standin_device_file_exists(const char *path)
{
    if (__atomic_exchange_n(&busy, 1, __ATOMIC_ACQUIRE) == 0) {
        const struct copy *c = current_copy(path);
        const int there = c != NULL && c->length >= 0;
        __atomic_store_n(&busy, 0, __ATOMIC_RELEASE);
        if (c != NULL)
            return there;
    }
    return access(path, F_OK) == 0;
}

static int below(const char *path, const char *dir, size_t length)
{
    return strncmp(path, dir, length) == 0 && path[length] == '/';
}

int standin_device_file_path(const char *path)
{
    static const char md[] = ZELK_STANDIN_MD_DIR, disk[] = ZELK_STANDIN_DISK_DIR;
    return path != NULL &&
           (below(path, md, sizeof md - 1) || below(path, disk, sizeof disk - 1));
}

void standin_device_files_changed(void)
{
    const int fd = open(ZELK_STANDIN_GENERATION, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    void *map = mmap(NULL, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (map == MAP_FAILED)
        return;
    __atomic_add_fetch((uint64_t *)map, 1, __ATOMIC_SEQ_CST);
    munmap(map, sizeof(uint64_t));
}
