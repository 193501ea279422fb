/* The control files of the emulated md arrays, shared by the stand-in
 * library (C) and the test-side API (C++); a writer raises the generation
 * (control.h) once a file is in place. Per array N, in the md folder:
 *   mdN.info    the 72-byte array-information record the kernel returns;
 *               absent: the array is not active (every md request on
 *               /dev/mdN fails with ENODEV)
 *   mdN.status  decimal array-status word (absent: 0)
 *   mdN.sync    "activity position end" of the sync status (absent: idle)
 * The mdadm stand-in keeps its listings in the mdadm folder:
 *   <name>.examine  what "mdadm -E /dev/<name>" prints
 *   stop.fail       present: "mdadm -S" fails */
#ifndef ZELK_STANDIN_MD_CONTROL_H
#define ZELK_STANDIN_MD_CONTROL_H

#include "control.h"

#define ZELK_STANDIN_MD_DIR ZELK_STANDIN_DIR "/md"
#define ZELK_STANDIN_MDADM_DIR ZELK_STANDIN_DIR "/mdadm"

#endif
