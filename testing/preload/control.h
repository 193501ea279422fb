/* Where the stand-in library and the tests meet inside the throw-away root.
 * A fixed folder, never an environment variable: the product's process runner
 * clears its children's environment, and those children (sh, dd, ...) must see
 * the same emulated devices as the test itself. Shared by the library (C), the
 * root builder and the test-side API (C++). */
#ifndef ZELK_STANDIN_CONTROL_H
#define ZELK_STANDIN_CONTROL_H

/* The control folder; the root builder creates it. */
#define ZELK_STANDIN_DIR "/run/standin"
/* One line per emulated call, by every process. The file begins with a head
 * of ZELK_STANDIN_TRACE_HEAD bytes whose first word, a uint64_t in the
 * machine's order, counts the bytes of lines after the head; past them the
 * file is zeros. A line whose writer was killed while copying it is cut
 * short and followed by zeros: a reader takes only whole lines, and of a
 * line holding zeros what follows the last of them. */
#define ZELK_STANDIN_TRACE ZELK_STANDIN_DIR "/trace"
#define ZELK_STANDIN_TRACE_HEAD 4096
/* While this file exists, folder syncs and renames are traced as well. */
#define ZELK_STANDIN_SYNC_TRACE ZELK_STANDIN_DIR "/trace_syncs"
/* Fault rules, one per line: "<call> <device or *> <request> <nth> <errno>
 * <callers>" (a device ending in "*" names every path that begins so), optionally followed by "<call> <request>" of a call on the
 * same device after whose first occurrence the rule starts counting. A
 * negative errno -N sends signal N to the calling process at that call
 * instead. <callers> is "any" (calls of every process count; a kill inside
 * a run stops the whole run) or "helper" (only calls of a run's processes
 * other than the change's own count, and a kill stops the caller alone, as
 * a crashed helper program would). */
#define ZELK_STANDIN_FAULTS ZELK_STANDIN_DIR "/faults"
/* The generation: one 64-bit word that every writer of the fault rules, of
 * the refused opens (disk_control.h) or of an emulated array's or disk's
 * files (md_control.h, disk_control.h) increases, atomically through a
 * shared mapping, after the file is in place. A process keeps its own copy
 * of those files while the word stays the same, so a call that no rule
 * names, and a request to an emulated device, costs it no look at the
 * folder, and a change is seen by the next call of every process. The root
 * builder makes it (zero). */
#define ZELK_STANDIN_GENERATION ZELK_STANDIN_DIR "/generation"
/* Per-rule counters of matching calls, so the Nth call counts across processes. */
#define ZELK_STANDIN_COUNTS ZELK_STANDIN_DIR "/counts"
/* The call a kill rule stopped a process at, "<call> <device>", one line
 * per kill, written just before the signal. */
#define ZELK_STANDIN_KILLED ZELK_STANDIN_DIR "/killed"
/* The calls failing rules failed, "<call> <device> <errno>", one line per
 * failure. */
#define ZELK_STANDIN_FIRED ZELK_STANDIN_DIR "/fired"
/* "<keeper> <change>": the pids of the keeper of the run of a change going
 * on (testing/support/kill_sweep) and of the change's own process below
 * it, optionally followed by a line with the path of the change's program
 * when the operation starts it. A kill rule that fires in a process below
 * the keeper stops every process below it (run_tree.h); the others below
 * the change (or below its program) are its helper programs. */
#define ZELK_STANDIN_RUN ZELK_STANDIN_DIR "/run"
/* Calls that installed stand-in programs recorded (one folder per call). */
#define ZELK_STANDIN_CALLS ZELK_STANDIN_DIR "/calls"

/* The appliance kernel's DOS attributes and creation times: a folder with
 * one entry "<device>.<inode>" per file holding "<attributes> <creation
 * time>", decimal; a file without an entry has none. Kept by the stand-in's answers to fcntl 15 to 18 and system
 * calls 402 to 404, written by tests to plant attributes. */
#define ZELK_STANDIN_DOS ZELK_STANDIN_DIR "/dos"

/* The machine's loop devices (loop-control, loopN), bound in by the root
 * builder with or without the library, kept out of /dev. */
#define ZELK_STANDIN_LOOP_DIR ZELK_STANDIN_DIR "/loop"

#endif
