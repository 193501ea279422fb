/* The copy of the rule files (rules_copy.h). Without it every interposed
 * call of every program opened the fault rules, and every open under /dev/
 * the refusals, although most tests write neither. The generation word is
 * read through a shared mapping of its file: no system call per look, and
 * a writer's increase is seen by every process at its next call. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include "control.h"
#include "disk_control.h"
#include "rules_copy.h"
#include "standin.h"

enum { RULES_BYTES = 65536 };

static const char *const rule_paths[STANDIN_RULE_FILES] = {ZELK_STANDIN_FAULTS,
                                                          ZELK_STANDIN_OPEN_REFUSALS};

static struct {
    char text[RULES_BYTES];
    uint64_t generation;
    int valid;
} copies[STANDIN_RULE_FILES];

static const uint64_t *generation_word;
static int held;

const uint64_t *standin_generation_word(void)
{
    const uint64_t *word = __atomic_load_n(&generation_word, __ATOMIC_ACQUIRE);
    if (word != NULL)
        return word;
    const int fd = open(ZELK_STANDIN_GENERATION, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return NULL;
    void *map = mmap(NULL, sizeof *word, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (map == MAP_FAILED)
        return NULL;
    __atomic_store_n(&generation_word, (const uint64_t *)map, __ATOMIC_RELEASE);
    return map;
}

/* The whole file under a shared lock (the fault writer appends under an
 * exclusive one); an empty text when it is missing. 0 when it could not be
 * read whole. */
static int read_whole(const char *path, char *text)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        text[0] = '\0';
        return 1;
    }
    flock(fd, LOCK_SH);
    size_t at = 0;
    for (;;) {
        const ssize_t got = standin_real_read(fd, text + at, RULES_BYTES - 1 - at);
        if (got <= 0) {
            close(fd);
            text[at] = '\0';
            return got == 0;
        }
        at += (size_t)got;
        if (at == RULES_BYTES - 1) {
            close(fd);
            return 0;
        }
    }
}

const char *standin_rules_hold(enum standin_rule_file which)
{
    if (__atomic_exchange_n(&held, 1, __ATOMIC_ACQUIRE) != 0)
        return NULL;
    /* The caller's call (an open that succeeds) leaves errno as the C
     * library does, whatever the look at the rules met. */
    const int saved = errno;
    const uint64_t *word = standin_generation_word();
    if (word == NULL) {
        errno = saved;
        standin_rules_release();
        return NULL;
    }
    const uint64_t now = __atomic_load_n(word, __ATOMIC_ACQUIRE);
    if (!copies[which].valid || copies[which].generation != now) {
        copies[which].valid = 0;
        const int whole = read_whole(rule_paths[which], copies[which].text);
        errno = saved;
        if (!whole) {
            standin_rules_release();
            return NULL;
        }
        /* A change after the word was read raises it again: the next call
         * reads the file once more. */
        copies[which].generation = now;
        copies[which].valid = 1;
    }
    return copies[which].text;
}

void standin_rules_release(void) { __atomic_store_n(&held, 0, __ATOMIC_RELEASE); }
