/* How an emulated device or call plugs into the stand-in library.
 *
 * The library interposes ioctl, fcntl, syscall and settimeofday in every
 * program of the throw-away root (and read, write and open for the emulated
 * MTD devices, in mtd.c). Each emulation lives in a file of its own
 * and registers itself with STANDIN_REGISTER; the core asks the registered
 * emulations of a call in turn, traces what one answers, and passes what none
 * claims on to the C library. Fault injection sits in the core, so it works
 * for every call, emulated or not. Plain C, so the library needs no C++
 * runtime in sh, dd and the other programs it is loaded into. */
#ifndef ZELK_STANDIN_H
#define ZELK_STANDIN_H

#include <stddef.h>
#include <sys/stat.h>
#include <sys/types.h>

enum standin_call {
    STANDIN_IOCTL,
    STANDIN_FCNTL,
    STANDIN_SYSCALL,
    STANDIN_SETTIMEOFDAY,
    STANDIN_CALL_KINDS
};

struct standin_request {
    enum standin_call call;
    int fd;                /* -1 for calls without a descriptor */
    unsigned long request; /* ioctl request, fcntl command, system call number; 0 otherwise */
    long args[6];          /* ioctl and fcntl: args[0]; syscall: all six; settimeofday: tv, tz */
    char device[256];      /* the path the descriptor names ("/dev/mtd0"); "" when none, and
                            * for a call no emulation takes and no fault rule may name */
    struct stat st;        /* the descriptor's file, taken when it was named */
    int stat_taken;        /* st holds it */
};

struct standin_emulation {
    const char *name;
    enum standin_call call;
    /* Nonzero when a call of this request number (ioctl request, fcntl
     * command, system call number) may be one it answers; NULL: any number.
     * A descriptor is named (the path in device) only for a call that some
     * emulation may answer or a fault rule may name: most calls of a
     * program (a terminal check, a flag change) are neither, and the name
     * cost each of them a look in /proc. */
    int (*takes)(unsigned long request);
    /* Nonzero when this emulation answers a request it takes; NULL: every
     * one. */
    int (*claims)(const struct standin_request *request);
    /* The answer; -1 with errno set for a failure. It may describe the call
     * for the trace in detail (one line, no " = "). */
    long (*answer)(const struct standin_request *request, char *detail, size_t detail_size);
};

void standin_register(const struct standin_emulation *emulation);

#define STANDIN_REGISTER(emulation)                                                                \
    __attribute__((constructor)) static void standin_register_##emulation(void)                   \
    {                                                                                              \
        standin_register(&emulation);                                                              \
    }

/* The path a descriptor names, as /proc tells it, into out; "" when it
 * names none. st, the descriptor's fstat when the caller has it (NULL
 * otherwise), lets a file already named be named again without /proc. */
void standin_descriptor_name(int fd, const struct stat *st, char *out, size_t size);

/* Appends one line to the trace in its format,
 * "<call> <device> 0x<request> <detail> = <result>[ errno=<n>]", escaping the
 * device path ("" for none); for calls interposed outside the core. */
void standin_trace(const char *call, const char *device, unsigned long request, const char *detail,
                   long result, int error);

/* Counts a call interposed outside the core (a read or write of an emulated
 * device, named by its kind: "read", "write") against the fault rules: the
 * errno to fail it with, or 0 to let it go on. */
int standin_fault(const char *call, const char *device, unsigned long request);

/* Whether a fault rule of this process's copy names the writes of one
 * path ("write" with a path, not "*"): only then is a write of a file other
 * than a device named and counted, so other writes cost nothing. */
int standin_fault_names_written_path(void);

/* Whether a fault rule of this process's copy names the call at all
 * (any device, any request): a cheap first look before a descriptor is
 * named. */
int standin_fault_names_call(const char *call);

/* A write of the descriptor's file as a fault point (file_write.c): nonzero,
 * with errno set and the call traced, when a rule fails it. st is the
 * descriptor's fstat, or NULL. */
int standin_file_write_refused(int fd, const struct stat *st);

/* An fsync or fdatasync of the descriptor as a fault point, likewise. */
int standin_sync_refused(int fd);

/* For a call on a path interposed outside the core ("rename", "mkdir",
 * "chown", "unlink"): nonzero, with errno set to the rule's and the call
 * traced, when a fault rule fails it; 0 with errno untouched otherwise. */
int standin_path_refused(const char *call, const char *path);

/* Whether syncs and renames are traced (sync_trace.c), and the trace line of
 * one rename; errno is left as error. */
int standin_tracing_syncs(void);
void standin_trace_rename(const char *from, const char *to, int result, int error);
/* As standin_fault, but a kill rule's turn is returned (as the negative
 * signal number) for the caller to deliver where it belongs; *alone says
 * whether the kill stops the calling process alone (a helper program's
 * rule) rather than the whole run. */
int standin_fault_kill_left(const char *call, const char *device, unsigned long request,
                            int *alone);

/* Sends signal to every other process of the caller's run (see control.h):
 * what a kill rule does before it stops the caller, so a kill inside a
 * program the change started stops the change too. 0 when the caller
 * belongs to no run, 1 otherwise. */
int standin_kill_run(int signal);

/* Reads a control file's text (terminated, at most size - 1 bytes): its
 * length, or -1 when it cannot be read. */
ssize_t standin_read_control(const char *path, char *text, size_t size);

/* The next definition of a C library function (the one this library
 * stands in front of), looked up once into *cache; aborts when missing. */
void *standin_next(void **cache, const char *name);

/* The C library's own functions, for emulations that pass part of a call on. */
int standin_real_ioctl(int fd, unsigned long request, void *arg);
/* The C library's read and write, for the library's own control files:
 * those are never emulated devices, so they need not be asked whether they
 * are one. */
ssize_t standin_real_read(int fd, void *data, size_t count);
ssize_t standin_real_write(int fd, const void *data, size_t count);
int standin_real_fcntl(int fd, int command, void *arg);
long standin_real_syscall(long number, const long args[6]);

#endif
