/* Running other programs and looking after processes: waiting runs with and
 * without a time limit, detached children, process look-ups by name, pid
 * files, kernel-module test and the shell escape. */
#ifndef YLIB_PROC_H
#define YLIB_PROC_H

#include <stddef.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define YLIB_PROC_SENTINEL __attribute__((sentinel))
#else
#define YLIB_PROC_SENTINEL
#endif

/* Most arguments the timed run hands on (more are dropped). */
#define YLIB_PROC_TIMED_MAX_ARGS 30
/* Capacity the name look-ups use for one pass. */
#define YLIB_PROC_PS_MAX 256
/* Largest secret the secret run hands on its standard input. */
#define YLIB_PROC_SECRET_MAX 4096

/* Runs szProg (a path, no search) with up to four arguments, NULL after the
 * last, in a detached child (streams on /dev/null, no inherited lock files,
 * new session, working directory "/", environment PATH only) and waits.
 * Exit status 0-255 (255: the program could not be run); -1 with 0x2A00 when
 * the fork or the wait failed or the child ended by a signal. */
int YLIBCProcExec(const char *szProg, ...) YLIB_PROC_SENTINEL;

/* Runs szProg with argv (argv[0] included, NULL-ended), streams on /dev/null,
 * the environment unchanged. blWait: exit status 0-255, -1 when it could not
 * be run, died by a signal or the wait failed; without wait 0 once started.
 * -1 when fork fails. No error code is set. */
int YLIBCProcExecArgv(const char *szProg, char *const argv[], int blWait);

/* fork with the child's standard streams on /dev/null: the child's pid, 0 in
 * the child, -1. */
pid_t YLIBCProcForkCloseIO(void);

/* Forks twice: 1 in the caller once the middle child has ended, 0 in the
 * detached grandchild (after a one-second pause, streams on /dev/null), -1
 * when the first fork fails. */
int YLIBCProcForkNoWaitChild(void);

/* Runs szfProg with the arguments up to NULL (at most 30) in a detached child
 * with the environment unchanged, for at most ulSecTimeout seconds (above 0).
 * Past the limit the child and its process group are killed: -1 with 0x2A00.
 * Exit status 0-255 (255: not runnable); -1 (0x0D00 bad arguments, 0x2A00
 * killed by a signal or fork failed). */
int YLIBCProcTimedExecWithEnv(unsigned long ulSecTimeout, const char *szfProg, ...)
    YLIB_PROC_SENTINEL;

/* Runs szProg with argv (argv[0] included, NULL-ended) and exactly the
 * environment envp ("NAME=value" items, NULL-ended; NULL: empty) in a
 * detached child, and waits. The secret (NULL: none; at most
 * YLIB_PROC_SECRET_MAX bytes, given exactly, add the newline a tool wants)
 * is the child's whole standard input, so it never shows in a command line.
 * fdOut and fdErr become the child's standard output and error (-1:
 * /dev/null; both may be the same descriptor). Exit status 0-255 (255: not
 * runnable); -1 (0x0D00 bad arguments, 0x2A00 fork, pipe or wait failed or
 * the child ended by a signal). */
int YLIBCProcExecWithSecret(const char *szProg, const char *const argv[],
                            const char *const envp[], const char *szSecret, int fdOut,
                            int fdErr);

/* system() of the line and its raw status; 0 for NULL. */
int YLIBCProcSystem(const char *szCmd);

/* Processes whose name is exactly szName: the kernel's process name, the
 * program as started (argv[0]) or that program's file name, or "[name]" for
 * a kernel thread; ended processes (zombies) do not count. Number found (may
 * exceed cPids; at most cPids ids stored); -1 with 0x0A00 when the process
 * table cannot be read, 0x0D00 for bad arguments. */
int YLIBCProcPs(const char *szName, pid_t *rgPids, int cPids);
/* 1 when at least one process is named szName, else 0 (0x0D00 for NULL). */
int YLIBCProcIsProcAlive(const char *szName);
/* 1 when a process is named szName, else 0. */
int YLIBCProcPsFind(const char *szName);
/* Sends SIGTERM (SIGKILL with blForce) to every process named szName, then,
 * without force, after 100 ms SIGKILL to those still there. Number signalled
 * in the first round; -1. */
int YLIBCProcKill(const char *szName, int blForce);
/* 1 when the process exists (also when it belongs to another user), else 0. */
int YLIBCProcIsPidAlive(pid_t pid);

/* Writes the caller's pid as "%u\n". 0; -1. */
int YLIBCProcWritePid(const char *szPidFile);
/* The pid in the file; 0 when it holds no number; -1 when unreadable. */
int YLIBCProcReadPidFile(const char *szPidFile);
/* 0; -1 (0x0D00 bad arguments, 0x0900 no pid in the file, 0x8100 kill
 * failed). */
int YLIBCProcSignalByPidFile(const char *szPidFile, int sig);
/* 1 when the process of the pid file accepts signal 0, else 0. */
int YLIBCProcIsAliveByPidFile(const char *szPidFile);

/* 1 when "/sys/module/<name>" is a folder, 0 when missing; -1 (0x0D00,
 * 0x2700 stat failed, 0xA000 not a folder). */
int YLIBCProcModuleIsLoad(const char *szModule);

/* Every byte of szText as a backslash and the byte. 0; -1 (the output is
 * then terminated where it stopped). */
int YLIBCStrBackslashEscape(const char *szText, char *szOut, size_t cbOut);

#ifdef __cplusplus
}
#endif

#endif
