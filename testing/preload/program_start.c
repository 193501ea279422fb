/* Program starts as fault points: a fault rule of the call "start" whose
 * device is the path of the starting program (the new program's parent,
 * e.g. the updater) counts each program it starts. Its turn fails nothing
 * with an errno; a kill rule (negative errno) stops the starter at the
 * moment the program would begin, and the program with it, as a power cut
 * or a killed updater would (inside a run, every process of the run); a
 * rule of helpers' calls stops the new program alone. Checked once, as each
 * program begins. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/types.h>
#include <unistd.h>

#include "control.h"
#include "standin.h"

__attribute__((constructor)) static void standin_program_start(void)
{
    if (access(ZELK_STANDIN_FAULTS, F_OK) != 0)
        return;
    const pid_t parent = getppid();
    char link[64], starter[4096];
    snprintf(link, sizeof link, "/proc/%d/exe", (int)parent);
    const ssize_t n = readlink(link, starter, sizeof starter - 1);
    if (n <= 0)
        return;
    starter[n] = '\0';
    int alone = 0;
    const int error = standin_fault_kill_left("start", starter, 0, &alone);
    if (error >= 0)
        return;
    standin_trace("start", starter, 0, "fault", -1, 0);
    /* A helper's kill stops the new program alone: its starter sees it
     * killed, as it would see a program that crashed at once. */
    if (!alone && !standin_kill_run(-error))
        kill(parent, -error);
    kill(getpid(), -error);
}
