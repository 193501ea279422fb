/* The stand-in library's core: the interposed entry points, the registry of
 * emulations, the trace and fault injection (see standin.h).
 *
 * Why it is built this way:
 *  - It is loaded into every program of the throw-away root through the
 *    root's /etc/ld.so.preload, sanitized test programs and plain system
 *    programs alike, so it is C built without sanitizers and uses only the C
 *    library: open/read/write/flock, never the calls it interposes (read
 *    and write only for the emulated devices, which no control file is).
 *  - Its state lives in the control folder, not in memory or the environment:
 *    the product clears its children's environment, and a fault meant for
 *    "the second erase" must count the calls of every process.
 *  - Calls no emulation claims go to the C library's own function untouched
 *    (errno included), so programs behave as they would without it.
 *  - Trace and fault lines escape blanks in device paths as octal (\040), so
 *    the files stay one record per line with space-separated fields. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "control.h"
#include "rules_copy.h"
#include "run_tree.h"
#include "standin.h"

static const char *const call_names[STANDIN_CALL_KINDS] = {"ioctl", "fcntl", "syscall",
                                                            "settimeofday"};

enum { MAX_EMULATIONS = 64, MAX_RULES_BYTES = 65536 };
static const struct standin_emulation *emulations[MAX_EMULATIONS];
static int emulation_count;

void standin_register(const struct standin_emulation *emulation)
{
    if (emulation_count < MAX_EMULATIONS)
        emulations[emulation_count++] = emulation;
}

void *standin_next(void **cache, const char *name)
{
    void *fn = __atomic_load_n(cache, __ATOMIC_ACQUIRE);
    if (fn == NULL) {
        fn = dlsym(RTLD_NEXT, name);
        if (fn == NULL) {
            static const char message[] = "zelk_standin: a C library function is missing\n";
            (void)!write(2, message, sizeof message - 1);
            abort();
        }
        __atomic_store_n(cache, fn, __ATOMIC_RELEASE);
    }
    return fn;
}

int standin_real_ioctl(int fd, unsigned long request, void *arg)
{
    static void *cache;
    int (*fn)(int, unsigned long, ...) = standin_next(&cache, "ioctl");
    return fn(fd, request, arg);
}

int standin_real_fcntl(int fd, int command, void *arg)
{
    static void *cache;
    int (*fn)(int, int, ...) = standin_next(&cache, "fcntl64");
    return fn(fd, command, arg);
}

ssize_t standin_real_read(int fd, void *data, size_t count)
{
    static void *cache;
    ssize_t (*fn)(int, void *, size_t) = standin_next(&cache, "read");
    return fn(fd, data, count);
}

ssize_t standin_real_write(int fd, const void *data, size_t count)
{
    static void *cache;
    ssize_t (*fn)(int, const void *, size_t) = standin_next(&cache, "write");
    return fn(fd, data, count);
}

long standin_real_syscall(long number, const long args[6])
{
    static void *cache;
    long (*fn)(long, ...) = standin_next(&cache, "syscall");
    return fn(number, args[0], args[1], args[2], args[3], args[4], args[5]);
}

static int real_settimeofday(const struct timeval *tv, const struct timezone *tz)
{
    static void *cache;
    int (*fn)(const struct timeval *, const struct timezone *) =
        standin_next(&cache, "settimeofday");
    return fn(tv, tz);
}

/* Blanks, backslashes and control characters as \ooo, as /proc/mounts does. */
static void escape(const char *in, char *out, size_t size)
{
    size_t at = 0;
    if (*in == '\0')
        in = "-";
    for (; *in != '\0' && at + 5 < size; ++in) {
        unsigned char c = (unsigned char)*in;
        if (c <= ' ' || c == '\\' || c == 0x7f)
            at += (size_t)snprintf(out + at, size - at, "\\%03o", c);
        else
            out[at++] = (char)c;
    }
    out[at] = '\0';
}

static void read_descriptor_link(int fd, char *out, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, out, size - 1);
    out[n > 0 ? n : 0] = '\0';
}

/* Names of the files descriptors were last found open on. Naming one
 * through /proc is a look-up there that costs several times an fstat, and a
 * program asks about its few devices again and again. A file is known by
 * its device, inode and change time: a rename or a new link of it changes
 * that time, and so does a write, so either names it anew. When the table
 * is in use (another thread, or a signal handler that interrupted its
 * user), or a name is too long for it, /proc names the descriptor. */
enum { KNOWN_NAMES = 32, KNOWN_NAME_BYTES = 256 };
static struct known_name {
    dev_t dev;
    ino_t ino;
    struct timespec changed;
    char path[KNOWN_NAME_BYTES]; /* "" unused */
} known_names[KNOWN_NAMES];
static unsigned known_replaced;
static int known_busy;

static int same_file(const struct known_name *k, const struct stat *st)
{
    return k->path[0] != '\0' && k->ino == st->st_ino && k->dev == st->st_dev &&
           k->changed.tv_sec == st->st_ctim.tv_sec && k->changed.tv_nsec == st->st_ctim.tv_nsec;
}

void standin_descriptor_name(int fd, const struct stat *st, char *out, size_t size)
{
    if (st == NULL || size > KNOWN_NAME_BYTES ||
        __atomic_exchange_n(&known_busy, 1, __ATOMIC_ACQUIRE) != 0) {
        read_descriptor_link(fd, out, size);
        return;
    }
    struct known_name *k = NULL, *older = NULL; /* older: the file before a change */
    for (int i = 0; i < KNOWN_NAMES && k == NULL; ++i) {
        if (same_file(&known_names[i], st))
            k = &known_names[i];
        else if (known_names[i].path[0] != '\0' && known_names[i].ino == st->st_ino &&
                 known_names[i].dev == st->st_dev)
            older = &known_names[i];
    }
    const size_t known = k != NULL ? strlen(k->path) : 0;
    if (k != NULL && known < size) {
        memcpy(out, k->path, known + 1);
        __atomic_store_n(&known_busy, 0, __ATOMIC_RELEASE);
        return;
    }
    read_descriptor_link(fd, out, size); /* cut short to out, as it always was */
    const size_t length = strlen(out);
    if (k == NULL && length > 0 && length + 1 < size) { /* a name cut short is never kept */
        /* A file written again and again (a flash being programmed) keeps
         * one entry instead of pushing out the others. */
        k = older != NULL ? older : &known_names[known_replaced++ % KNOWN_NAMES];
        memcpy(k->path, out, length + 1);
        k->dev = st->st_dev;
        k->ino = st->st_ino;
        k->changed = st->st_ctim;
    }
    __atomic_store_n(&known_busy, 0, __ATOMIC_RELEASE);
}

/* Whether a rule's call, device and request fields name this call. */
/* A rule's path names the call's: "*" any, "PREFIX*" every path that
 * begins so (a temporary's random name), else that path alone. */
static int names_device(const char *rule_device, const char *device)
{
    const size_t length = strlen(rule_device);
    if (length > 0 && rule_device[length - 1] == '*')
        return strncmp(rule_device, device, length - 1) == 0;
    return strcmp(rule_device, device) == 0;
}

static int names_call(const char *rule_call, const char *rule_device, const char *rule_request,
                      const char *call, const char *device, unsigned long request)
{
    return strcmp(rule_call, call) == 0 && names_device(rule_device, device) &&
           (strcmp(rule_request, "*") == 0 || strtoul(rule_request, NULL, 0) == request);
}

/* One line of the fault rules (control.h), its optional arming call
 * included. */
struct fault_rule {
    char call[32], device[512], request[32], callers[16], arm_call[32], arm_request[32];
    unsigned long nth;
    int error;
    int armed;   /* the line names an arming call */
    int helpers; /* only helper programs' calls count, and a kill stops the caller alone */
    int own;     /* only the calls of a run's change itself count */
};

/* The calls a rule may count: a rule of any other name would wait for a
 * call that never comes. */
static int known_call(const char *call)
{
    static const char *const known[] = {"ioctl", "fcntl", "syscall", "settimeofday", "read",
                                        "write", "fsync", "rename", "mkdir", "chown",
                                        "unlink", "link", "start"};
    for (size_t i = 0; i < sizeof known / sizeof known[0]; ++i)
        if (strcmp(call, known[i]) == 0)
            return 1;
    return 0;
}

/* "*" or a whole number. */
static int request_field(const char *field)
{
    if (strcmp(field, "*") == 0)
        return 1;
    char *end = NULL;
    errno = 0;
    (void)strtoul(field, &end, 0);
    return errno == 0 && end != field && *end == '\0';
}

/* A line that is no rule stops its reader: a rule misread as none would
 * inject nothing, and the test built on it would pass without its fault. */
static void not_a_rule(const char *line)
{
    char message[1400];
    const int n = snprintf(message, sizeof message,
                           "zelk_standin: this fault rule line is not a rule: \"%.1200s\"\n", line);
    if (n > 0)
        (void)!standin_real_write(2, message, (size_t)n < sizeof message ? (size_t)n : sizeof message - 1);
    abort();
}

/* 0 for an empty line; the rule of any other line, which must be one. */
static int parse_rule(const char *line, struct fault_rule *rule)
{
    if (line[strspn(line, " \t")] == '\0')
        return 0;
    const int saved = errno;
    char nth[32], error[32], extra[2];
    const int fields = sscanf(line, "%31s %511s %31s %31s %31s %15s %31s %31s %1s", rule->call,
                              rule->device, rule->request, nth, error, rule->callers,
                              rule->arm_call, rule->arm_request, extra);
    char *end = NULL;
    int ok = (fields == 6 || fields == 8) && known_call(rule->call) &&
             request_field(rule->request) && nth[0] >= '0' && nth[0] <= '9';
    if (ok) {
        errno = 0;
        rule->nth = strtoul(nth, &end, 10);
        ok = errno == 0 && *end == '\0';
    }
    if (ok) {
        errno = 0;
        const long e = strtol(error, &end, 10);
        ok = errno == 0 && end != error && *end == '\0' && e > -65 && e < 4096;
        rule->error = (int)e;
    }
    ok = ok && (strcmp(rule->callers, "any") == 0 || strcmp(rule->callers, "helper") == 0 ||
                strcmp(rule->callers, "own") == 0);
    rule->armed = fields == 8;
    ok = ok && (!rule->armed || (known_call(rule->arm_call) && request_field(rule->arm_request)));
    if (!ok)
        not_a_rule(line);
    rule->helpers = strcmp(rule->callers, "helper") == 0;
    rule->own = strcmp(rule->callers, "own") == 0;
    errno = saved;
    return 1;
}

/* Whether the rule counts the call, and whether the call arms it. */
static void rule_names(const struct fault_rule *rule, const char *call, const char *device,
                       unsigned long request, int *counted, int *arming)
{
    *counted = names_call(rule->call, rule->device, rule->request, call, device, request);
    *arming = rule->armed &&
              names_call(rule->arm_call, rule->device, rule->arm_request, call, device, request);
}

/* Whether a rule line names the call, as the counted call or as the one
 * that arms it; the line is left as it is. */
static int line_names_call(const char *line, size_t length, const char *call, const char *device,
                           unsigned long request)
{
    char copy[1200];
    if (length >= sizeof copy)
        return 1; /* too long to judge here: the locked walk decides */
    memcpy(copy, line, length);
    copy[length] = '\0';
    struct fault_rule rule;
    if (!parse_rule(copy, &rule))
        return 0;
    int counted, arming;
    rule_names(&rule, call, device, request, &counted, &arming);
    return counted || arming;
}

/* Whether a rule line counts only the change's own calls. */
static int own_rule(const char *line, size_t length)
{
    char copy[1200];
    if (length >= sizeof copy)
        return 1;
    memcpy(copy, line, length);
    copy[length] = '\0';
    struct fault_rule rule;
    return parse_rule(copy, &rule) && rule.own;
}

/* What a rule of the copy is asked: a call's fields, or nothing (NULL
 * call) for "names the writes of one path". */
struct rule_question {
    const char *call, *device;
    unsigned long request;
};

static int line_answers(const char *line, size_t length, const struct rule_question *q)
{
    if (q->call != NULL)
        return line_names_call(line, length, q->call, q->device, q->request);
    if (length <= 6 || strncmp(line, "write ", 6) != 0)
        return 0;
    if (strncmp(line + 6, "* ", 2) != 0)
        return 1;
    /* "write *" counts the writes of emulated devices, and of every file
     * only when it counts the change's own calls (a sweep's). */
    return own_rule(line, length);
}

/* Whether a rule of this process's copy answers the question; no_copy when
 * there is no copy. */
static int copy_answers(const struct rule_question *q, int no_copy)
{
    const char *rules = standin_rules_hold(STANDIN_RULES_FAULTS);
    if (rules == NULL)
        return no_copy;
    int named = 0;
    for (const char *line = rules; *line != '\0' && !named;) {
        const char *end = strchr(line, '\n');
        const size_t length = end != NULL ? (size_t)(end - line) : strlen(line);
        named = line_answers(line, length, q);
        line += length + (end != NULL ? 1 : 0);
    }
    standin_rules_release();
    return named;
}

/* Whether any rule of this process's copy may name the call: 0 lets the
 * call pass without a look at the rule file; 1, or no copy, walks the file
 * under its lock, which counts the call where it belongs. */
static int rules_may_name(const char *call, const char *device, unsigned long request)
{
    const struct rule_question q = {call, device, request};
    return copy_answers(&q, 1);
}

int standin_fault_names_call(const char *call)
{
    const char *rules = standin_rules_hold(STANDIN_RULES_FAULTS);
    if (rules == NULL)
        return 1;
    const size_t length = strlen(call);
    int named = 0;
    for (const char *line = rules; *line != '\0' && !named;) {
        named = strncmp(line, call, length) == 0 && line[length] == ' ';
        const char *end = strchr(line, '\n');
        line = end != NULL ? end + 1 : line + strlen(line);
    }
    standin_rules_release();
    return named;
}

int standin_fault_names_written_path(void)
{
    const struct rule_question q = {NULL, NULL, 0};
    return copy_answers(&q, 0);
}

/* Appends one line to a control file (the kills, the failures). */
static void note_line(const char *file, const char *line, int n, size_t size)
{
    const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (n > 0)
        (void)!standin_real_write(fd, line, (size_t)n < size ? (size_t)n : size - 1);
    close(fd);
}

/* Says where a kill rule stopped its caller, for the test to name the point. */
static void note_kill(const char *call, const char *device)
{
    char line[600];
    const int n = snprintf(line, sizeof line, "%s %s\n", call, device);
    note_line(ZELK_STANDIN_KILLED, line, n, sizeof line);
}

/* Says which call a failing rule failed, so a sweep can tell a rule that
 * never fired from one whose failure the change hid. */
static void note_fired(const char *call, const char *device, int error)
{
    char line[600];
    const int n = snprintf(line, sizeof line, "%s %s %d\n", call, device, error);
    note_line(ZELK_STANDIN_FIRED, line, n, sizeof line);
}

/* Counts this call against every fault rule it matches; the errno of the
 * first rule whose turn it is, or 0. `device` is escaped.
 * A rule may name a second call on its device that arms it: it then counts
 * only the calls made after the first such one (a read-back after the
 * erase, not the backup's reads before it). Per rule the counts file holds
 * two 64-bit words, the calls counted and whether it is armed. */
static int injected_error_at(const char *call, const char *device, unsigned long request,
                             int deliver_kill, int *alone)
{
    if (alone != NULL)
        *alone = 0;
    if (!rules_may_name(call, device, request))
        return 0;
    int rules = open(ZELK_STANDIN_FAULTS, O_RDONLY | O_CLOEXEC);
    if (rules < 0)
        return 0;
    /* A call from a signal handler that interrupted ours just passes: taking
     * the lock again on a new descriptor would wait for ourselves. */
    static __thread int busy;
    if (busy) {
        close(rules);
        return 0;
    }
    busy = 1;
    static char text[MAX_RULES_BYTES]; /* the lock serialises its users */
    flock(rules, LOCK_EX);
    ssize_t length = standin_real_read(rules, text, sizeof text - 1);
    text[length > 0 ? length : 0] = '\0';

    int counts = -1, error = 0, killAlone = 0;
    int helper = -1; /* whether the caller is a helper program of a run; looked up once */
    int change = -1; /* whether it is the run's change itself; likewise */
    uint64_t index = 0;
    for (char *line = text, *next; *line != '\0'; line = next, ++index) {
        next = strchr(line, '\n');
        if (next != NULL)
            *next++ = '\0'; /* the optional fields must not come from the next rule */
        else
            next = line + strlen(line);
        struct fault_rule rule;
        if (!parse_rule(line, &rule))
            continue;
        int counted, arming;
        rule_names(&rule, call, device, request, &counted, &arming);
        if (!counted && !arming)
            continue;
        if (rule.helpers) {
            if (helper < 0)
                helper = run_tree_is_helper();
            if (!helper)
                continue;
        }
        if (rule.own) {
            if (change < 0)
                change = run_tree_is_change();
            if (!change)
                continue;
        }
        if (counts < 0)
            counts = open(ZELK_STANDIN_COUNTS, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        /* Calls counted, and 1 once the arming call was seen; a rule not
         * yet written reads as zeros (also from a hole a later rule left). */
        uint64_t state[2] = {0, 0};
        const off_t at = (off_t)(index * sizeof state);
        if (counts >= 0 && pread(counts, state, sizeof state, at) != sizeof state)
            state[0] = state[1] = 0;
        if (counted && (!rule.armed || state[1] == 1)) {
            ++state[0];
            if (error == 0 && (rule.nth == 0 || state[0] == rule.nth)) {
                error = rule.error;
                killAlone = rule.helpers;
            }
        }
        if (arming)
            state[1] = 1; /* the arming call itself is not counted */
        if (counts >= 0)
            (void)!pwrite(counts, state, sizeof state, at);
    }
    if (counts >= 0)
        close(counts);
    close(rules); /* releases the lock */
    busy = 0;
    /* A negative errno is a kill: the caller dies at this very call, as a
     * process killed with -9 at that moment would, with its counts saved. */
    if (error < 0)
        note_kill(call, device);
    else if (error > 0)
        note_fired(call, device, error);
    if (alone != NULL)
        *alone = killAlone;
    if (error < 0 && deliver_kill) {
        if (!killAlone)
            standin_kill_run(-error);
        kill(getpid(), -error);
    }
    return error;
}

int standin_kill_run(int signal)
{
    const pid_t keeper = run_tree_keeper();
    if (keeper == 0)
        return 0;
    run_tree_signal(keeper, getpid(), signal);
    return 1;
}

static int injected_error(const char *call, const char *device, unsigned long request)
{
    return injected_error_at(call, device, request, 1, NULL);
}

/* The trace is shared through a mapping. Its head (control.h) counts the
 * bytes of lines taken after it; each line takes its place with one atomic
 * addition to that count and is copied in, so lines of processes never mix
 * and a line costs no system call: a check of the file and a write per line
 * were most of what a traced call cost. The program may close any descriptor, so none is kept: only
 * the mapping, which no descriptor of the program's can touch. A test
 * removes the trace to start a new one, and every removal raises the
 * generation (file_removal.c), so a process looks at the path again only
 * when the word moved. The file grows in steps of TRACE_GROW, never
 * shrinking (fallocate), and only lines in its first TRACE_WINDOW bytes go
 * through the mapping; the others, and those of a thread or signal handler
 * that finds the mapping in use, are written at their place through a
 * descriptor of their own. A writer killed in the middle of a line leaves
 * it cut short and followed by zeros, which readers drop (control.h). */
enum { TRACE_GROW = 1 << 20, TRACE_WINDOW = 64 << 20 };
static struct {
    unsigned char *map; /* TRACE_WINDOW bytes of the file; NULL: none */
    dev_t dev;
    ino_t ino;
    uint64_t size;       /* the file's size as this process last saw or made it */
    uint64_t generation; /* the word when the mapping was last found the trace's */
} trace_map;
static int trace_busy;

static int open_trace(void)
{
    return open(ZELK_STANDIN_TRACE, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
}

/* Makes the file at least size bytes long, never shorter than it is: a
 * process growing it beside another loses no line of the other's. The
 * size it has after, or 0 when it could not grow. */
static uint64_t trace_grow(int fd, uint64_t size)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return 0;
    if ((uint64_t)st.st_size >= size)
        return (uint64_t)st.st_size;
    const uint64_t steps = (size + TRACE_GROW - 1) / TRACE_GROW * TRACE_GROW;
    return fallocate(fd, 0, 0, (off_t)steps) == 0 ? steps : 0;
}

/* The place of a line of length bytes, from the start of the file. */
static uint64_t trace_take(unsigned char *head, size_t length)
{
    return ZELK_STANDIN_TRACE_HEAD +
           __atomic_fetch_add((uint64_t *)head, (uint64_t)length, __ATOMIC_RELAXED);
}

/* A line written at its place through a descriptor of its own. */
static void trace_write_at(int fd, const char *line, size_t length, uint64_t at)
{
    if (trace_grow(fd, at + length) != 0)
        (void)!pwrite(fd, line, length, (off_t)at);
}

/* Whether this process's mapping is the trace's, made anew when not. */
static int trace_mapped(void)
{
    const uint64_t *word = standin_generation_word();
    const uint64_t now = word != NULL ? __atomic_load_n(word, __ATOMIC_ACQUIRE) : 0;
    if (trace_map.map != NULL) {
        if (word != NULL && now == trace_map.generation)
            return 1;
        struct stat st;
        if (stat(ZELK_STANDIN_TRACE, &st) == 0 && st.st_dev == trace_map.dev &&
            st.st_ino == trace_map.ino) {
            trace_map.generation = now;
            return 1;
        }
        munmap(trace_map.map, TRACE_WINDOW);
        trace_map.map = NULL;
    }
    const int fd = open_trace();
    if (fd < 0)
        return 0;
    struct stat st;
    const uint64_t size = trace_grow(fd, ZELK_STANDIN_TRACE_HEAD);
    void *map = size != 0 && fstat(fd, &st) == 0
                    ? mmap(NULL, TRACE_WINDOW, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                    : MAP_FAILED;
    close(fd);
    if (map == MAP_FAILED)
        return 0;
    trace_map.map = map;
    trace_map.dev = st.st_dev;
    trace_map.ino = st.st_ino;
    trace_map.size = size;
    trace_map.generation = now;
    return 1;
}

/* The line through the mapping, the file grown first when the line ends
 * past the size this process knows; 0 when it was not written. */
static int trace_put(const char *line, size_t length)
{
    const uint64_t at = trace_take(trace_map.map, length);
    const uint64_t end = at + length;
    if (end > trace_map.size || end > TRACE_WINDOW) {
        const int fd = open_trace();
        if (fd < 0)
            return 1; /* its place is taken: it stays a gap */
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_dev == trace_map.dev && st.st_ino == trace_map.ino) {
            if (end > TRACE_WINDOW) {
                trace_write_at(fd, line, length, at);
            } else {
                const uint64_t size = trace_grow(fd, end);
                if (size > trace_map.size)
                    trace_map.size = size;
            }
        }
        close(fd);
        if (end > trace_map.size || end > TRACE_WINDOW)
            return 1;
    }
    memcpy(trace_map.map + at, line, length);
    return 1;
}

/* A line of a process that cannot use its mapping now. */
static void trace_put_unmapped(const char *line, size_t length)
{
    const int fd = open_trace();
    if (fd < 0)
        return;
    void *head = trace_grow(fd, ZELK_STANDIN_TRACE_HEAD) != 0
                     ? mmap(NULL, ZELK_STANDIN_TRACE_HEAD, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                     : MAP_FAILED;
    if (head != MAP_FAILED) {
        trace_write_at(fd, line, length, trace_take(head, length));
        munmap(head, ZELK_STANDIN_TRACE_HEAD);
    }
    close(fd);
}

static void trace_append(const char *line, size_t length)
{
    if (__atomic_exchange_n(&trace_busy, 1, __ATOMIC_ACQUIRE) == 0) {
        const int written = trace_mapped() && trace_put(line, length);
        __atomic_store_n(&trace_busy, 0, __ATOMIC_RELEASE);
        if (written)
            return;
    }
    trace_put_unmapped(line, length);
}

void standin_trace(const char *call, const char *device, unsigned long request, const char *detail,
                   long result, int error)
{
    const int saved = errno;
    char escaped[1024], line[2048];
    escape(device, escaped, sizeof escaped);
    int n = snprintf(line, sizeof line, "%s %s 0x%lx%s%s = %ld", call, escaped, request,
                     *detail ? " " : "", detail, result);
    if (n > 0 && (size_t)n < sizeof line && result == -1)
        n += snprintf(line + n, sizeof line - (size_t)n, " errno=%d", error);
    if (n < 0 || (size_t)n >= sizeof line - 1)
        n = (int)sizeof line - 2;
    line[n++] = '\n';
    trace_append(line, (size_t)n);
    errno = saved;
}

/* Whether a path call names the control folder: the stand-in's own files
 * (the DOS attribute store, the programs' call records) are no step of the
 * program under test, and are never counted as one. */
static int own_path(const char *call, const char *device)
{
    static const char dir[] = ZELK_STANDIN_DIR;
    return (strcmp(call, "rename") == 0 || strcmp(call, "mkdir") == 0 ||
            strcmp(call, "chown") == 0 || strcmp(call, "unlink") == 0 ||
            strcmp(call, "link") == 0 || strcmp(call, "write") == 0 ||
            strcmp(call, "fsync") == 0) &&
           strncmp(device, dir, sizeof dir - 1) == 0 &&
           (device[sizeof dir - 1] == '\0' || device[sizeof dir - 1] == '/');
}

int standin_fault(const char *call, const char *device, unsigned long request)
{
    if (own_path(call, device))
        return 0;
    char escaped[1024];
    escape(device, escaped, sizeof escaped);
    return injected_error(call, escaped, request);
}

int standin_path_refused(const char *call, const char *path)
{
    const int saved = errno;
    const int error = standin_fault(call, path != NULL ? path : "", 0);
    if (error == 0) {
        errno = saved;
        return 0;
    }
    standin_trace(call, path != NULL ? path : "", 0, "fault", -1, error);
    errno = error;
    return 1;
}

int standin_fault_kill_left(const char *call, const char *device, unsigned long request,
                            int *alone)
{
    char escaped[1024];
    escape(device, escaped, sizeof escaped);
    return injected_error_at(call, escaped, request, 0, alone);
}

/* Whether a fault rule may fail some call: 0 only when this process's copy
 * of the rules is empty. */
static int faults_may_apply(void)
{
    const char *rules = standin_rules_hold(STANDIN_RULES_FAULTS);
    if (rules == NULL)
        return 1;
    const int any = rules[0] != '\0';
    standin_rules_release();
    return any;
}

/* Fills in the path of the request's descriptor, once. */
static void name_request(struct standin_request *request, int *named)
{
    if (*named)
        return;
    *named = 1;
    if (request->fd < 0)
        return;
    request->stat_taken = fstat(request->fd, &request->st) == 0;
    standin_descriptor_name(request->fd, request->stat_taken ? &request->st : NULL,
                            request->device, sizeof request->device);
}

/* Answers the call when a fault or an emulation takes it; *taken says so. */
static long dispatch(struct standin_request *request, int *taken)
{
    const int saved = errno;
    int named = 0;
    const struct standin_emulation *emulation = NULL;
    for (int i = 0; i < emulation_count && emulation == NULL; ++i) {
        const struct standin_emulation *e = emulations[i];
        if (e->call != request->call || (e->takes != NULL && !e->takes(request->request)))
            continue;
        name_request(request, &named);
        if (e->claims == NULL || e->claims(request))
            emulation = e;
    }
    if (emulation == NULL && !faults_may_apply()) {
        *taken = 0;
        errno = saved;
        return 0;
    }
    name_request(request, &named);
    char device[1024];
    escape(request->device, device, sizeof device);

    const int fault = injected_error(call_names[request->call], device, request->request);
    *taken = 1;
    if (fault != 0) {
        standin_trace(call_names[request->call], request->device, request->request, "fault", -1,
                      fault);
        errno = fault;
        return -1;
    }
    if (emulation == NULL) {
        *taken = 0;
        errno = saved;
        return 0;
    }
    char detail[512] = "";
    errno = saved;
    const long result = emulation->answer(request, detail, sizeof detail);
    const int error = errno;
    standin_trace(call_names[request->call], request->device, request->request, detail, result,
                  error);
    errno = result == -1 ? error : saved;
    return result;
}

int ioctl(int fd, unsigned long request, ...)
{
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    struct standin_request r = {.call = STANDIN_IOCTL, .fd = fd, .request = request};
    r.args[0] = (long)arg;
    int taken;
    long result = dispatch(&r, &taken);
    return taken ? (int)result : standin_real_ioctl(fd, request, arg);
}

static int any_fcntl(int fd, int command, void *arg)
{
    struct standin_request r = {.call = STANDIN_FCNTL, .fd = fd, .request = (unsigned long)command};
    r.args[0] = (long)arg;
    int taken;
    long result = dispatch(&r, &taken);
    return taken ? (int)result : standin_real_fcntl(fd, command, arg);
}

int fcntl(int fd, int command, ...)
{
    va_list ap;
    va_start(ap, command);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    return any_fcntl(fd, command, arg);
}

/* Programs built with 64-bit file offsets call it by this name. */
int fcntl64(int fd, int command, ...) __attribute__((alias("fcntl")));

long syscall(long number, ...)
{
    struct standin_request r = {.call = STANDIN_SYSCALL, .fd = -1, .request = (unsigned long)number};
    va_list ap;
    va_start(ap, number);
    for (int i = 0; i < 6; ++i)
        r.args[i] = va_arg(ap, long);
    va_end(ap);
    int taken;
    long result = dispatch(&r, &taken);
    return taken ? result : standin_real_syscall(number, r.args);
}

int settimeofday(const struct timeval *tv, const struct timezone *tz)
{
    struct standin_request r = {.call = STANDIN_SETTIMEOFDAY, .fd = -1};
    r.args[0] = (long)tv;
    r.args[1] = (long)tz;
    int taken;
    long result = dispatch(&r, &taken);
    return taken ? (int)result : real_settimeofday(tv, tz);
}

ssize_t standin_read_control(const char *path, char *text, size_t size)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t got = standin_real_read(fd, text, size - 1);
    close(fd);
    text[got > 0 ? got : 0] = '\0';
    return got;
}
