/* The control files of the emulated disks and of refused opens, shared by
 * the stand-in library (C) and the test-side API (C++); a writer raises the
 * generation (control.h) once a file is in place.
 *
 * An emulated disk is a regular file /dev/<name> of the throw-away root
 * (device nodes made in the root never open) that the test made one: any
 * other file stays a plain file, whose device requests fail as the kernel's
 * do. Per disk, in the disk folder:
 *   <name>.disk        present: /dev/<name> is an emulated disk
 *   <name>.size        decimal bytes the size requests report (absent: the
 *                      file's own size)
 *   <name>.size64      decimal bytes BLKGETSIZE64 alone reports (absent: as
 *                      the other size requests)
 *   <name>.smart       the 512-byte SMART values the drive sends
 *   <name>.thresholds  the 512-byte SMART thresholds
 *   <name>.identify    the 512-byte identify data, as the drive sends it
 *   <name>.power       decimal power mode check power mode reports
 *                      (absent: 255, active)
 * A block that is absent makes its read fail with EIO. */
#ifndef ZELK_STANDIN_DISK_CONTROL_H
#define ZELK_STANDIN_DISK_CONTROL_H

#include "control.h"

#define ZELK_STANDIN_DISK_DIR ZELK_STANDIN_DIR "/disk"

/* Opens that fail: one per line, "<errno> <absolute path>" (the path runs to
 * the end of the line). Only paths under /dev/ are looked at. */
#define ZELK_STANDIN_OPEN_REFUSALS ZELK_STANDIN_DIR "/open_refusals"

#endif
