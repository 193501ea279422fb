/* The processes of one run of a change: its keeper (a subreaper, so that
 * every program the change starts stays below it even when it detaches
 * into a session or process group of its own) and everything below the
 * keeper. A kill rule that fires inside a run stops the whole run, as a
 * power cut stops every program at once; the keeper stops what is left
 * when the change's own process ends. Shared by the stand-in library (C)
 * and the kill sweep (C++); only plain system calls, no allocation, so it
 * is safe in any program the library is loaded into. */
#ifndef ZELK_STANDIN_RUN_TREE_H
#define ZELK_STANDIN_RUN_TREE_H

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#include "testing/preload/control.h"

enum { RUN_TREE_MAX = 8192 };

struct run_tree_process {
    pid_t pid;
    pid_t parent;
};

/* A small file's text, terminated; 0 when it cannot be read or is empty. */
static inline int run_tree_read(const char *path, char *text, size_t size)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const ssize_t n = read(fd, text, size - 1);
    close(fd);
    text[n > 0 ? n : 0] = '\0';
    return n > 0;
}

/* The parent of pid from /proc/<pid>/stat (the field after the name in
 * parentheses), or 0 when it is gone. */
static inline pid_t run_tree_parent_of(pid_t pid)
{
    char path[64], text[512];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    if (!run_tree_read(path, text, sizeof text))
        return 0;
    const char *end = strrchr(text, ')');
    if (end == NULL || end[1] != ' ' || end[2] == '\0' || end[3] != ' ')
        return 0;
    return (pid_t)strtol(end + 4, NULL, 10);
}

/* Every process of this machine's view with its parent; the count. */
static inline size_t run_tree_list(struct run_tree_process *out, size_t most)
{
    const int dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return 0;
    size_t count = 0;
    char buffer[16384];
    for (;;) {
        const ssize_t got = getdents64(dir, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const struct dirent64 *e = (const struct dirent64 *)(buffer + at);
            at += e->d_reclen;
            char *end = NULL;
            const long pid = strtol(e->d_name, &end, 10);
            if (pid <= 0 || *end != '\0' || count >= most)
                continue;
            const pid_t parent = run_tree_parent_of((pid_t)pid);
            if (parent == 0)
                continue;
            out[count].pid = (pid_t)pid;
            out[count].parent = parent;
            ++count;
        }
    }
    close(dir);
    return count;
}

/* Whether pid lies below keeper in the listed tree. */
static inline int run_tree_below(const struct run_tree_process *all, size_t count, pid_t pid,
                                 pid_t keeper)
{
    for (int depth = 0; depth < 256 && pid > 1; ++depth) {
        pid_t parent = 0;
        for (size_t i = 0; i < count && parent == 0; ++i)
            if (all[i].pid == pid)
                parent = all[i].parent;
        if (parent == keeper)
            return 1;
        pid = parent;
    }
    return 0;
}

/* Sends signal to every process below keeper but spare, listing again
 * until a listing shows none not yet signalled: a program forked by one
 * that was not yet signalled is there in the next listing, and one that
 * has its signal forks no more. */
static inline void run_tree_signal(pid_t keeper, pid_t spare, int signal)
{
    static struct run_tree_process all[RUN_TREE_MAX];
    static pid_t sent[RUN_TREE_MAX];
    size_t sentCount = 0;
    for (int fresh = 1; fresh;) {
        fresh = 0;
        const size_t count = run_tree_list(all, RUN_TREE_MAX);
        for (size_t i = 0; i < count; ++i) {
            const pid_t pid = all[i].pid;
            if (pid == spare || !run_tree_below(all, count, pid, keeper))
                continue;
            int known = 0;
            for (size_t j = 0; j < sentCount && !known; ++j)
                known = sent[j] == pid;
            if (known || sentCount >= RUN_TREE_MAX)
                continue;
            kill(pid, signal);
            sent[sentCount++] = pid;
            fresh = 1;
        }
    }
}

/* The keeper of the run the calling process belongs to, or 0 when it
 * belongs to none (the run file names no ancestor of it); *change, when
 * asked for, the change's own process the file names (0 when none). */
static inline pid_t run_tree_keeper_of(pid_t *change)
{
    char text[48];
    if (change != NULL)
        *change = 0;
    if (!run_tree_read(ZELK_STANDIN_RUN, text, sizeof text))
        return 0;
    char *end = NULL;
    const pid_t keeper = (pid_t)strtol(text, &end, 10);
    if (keeper <= 1)
        return 0;
    if (change != NULL)
        *change = (pid_t)strtol(end, NULL, 10);
    pid_t pid = getpid();
    for (int depth = 0; depth < 256 && pid > 1; ++depth) {
        pid = run_tree_parent_of(pid);
        if (pid == keeper)
            return keeper;
    }
    if (change != NULL)
        *change = 0;
    return 0;
}

static inline pid_t run_tree_keeper(void) { return run_tree_keeper_of(NULL); }

/* The program line of the run the calling process belongs to: NULL when
 * it belongs to none (or the file names no change), "" when the change
 * starts no program of its own, else the program's path; *change the
 * change's own process, *keeper its keeper. */
static inline const char *run_tree_program_of(pid_t *keeper, pid_t *change)
{
    *keeper = run_tree_keeper_of(change);
    if (*keeper == 0 || *change <= 0)
        return NULL;
    static char text[4200];
    if (!run_tree_read(ZELK_STANDIN_RUN, text, sizeof text))
        return NULL;
    char *program = strchr(text, '\n');
    if (program == NULL || program[1] == '\0')
        return "";
    ++program;
    char *end = strchr(program, '\n');
    if (end != NULL)
        *end = '\0';
    return program;
}

/* Whether the calling process is a helper program of a run: below its
 * keeper and not the change's own process; when the run file names the
 * change's program on its second line (an operation that starts the
 * program the change is), below a process running that program. */
static inline int run_tree_is_helper(void)
{
    pid_t keeper = 0, change = 0;
    const char *program = run_tree_program_of(&keeper, &change);
    if (program == NULL)
        return 0;
    if (program[0] == '\0')
        return getpid() != change;
    char exe[4096];
    for (pid_t pid = run_tree_parent_of(getpid()); pid > 1 && pid != keeper;
         pid = run_tree_parent_of(pid)) {
        char link[64];
        snprintf(link, sizeof link, "/proc/%d/exe", (int)pid);
        const ssize_t n = readlink(link, exe, sizeof exe - 1);
        if (n <= 0)
            continue;
        exe[n] = '\0';
        if (strcmp(exe, program) == 0)
            return 1;
    }
    return 0;
}

/* Whether the calling process is the change of a run itself: the change's
 * own process, or when the run file names the change's program, a process
 * running that program. */
static inline int run_tree_is_change(void)
{
    pid_t keeper = 0, change = 0;
    const char *program = run_tree_program_of(&keeper, &change);
    if (program == NULL)
        return 0;
    if (program[0] == '\0')
        return getpid() == change;
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return 0;
    exe[n] = '\0';
    return strcmp(exe, program) == 0;
}

#endif
