/* The control files of the emulated MTD devices, the network link settings
 * and the pauses, shared by the stand-in library (C) and the test-side API
 * (C++). State lives in files so every process of the root sees the same
 * devices: a lock set by the updater holds for the dd it runs next. */
#ifndef ZELK_STANDIN_DEVICES_CONTROL_H
#define ZELK_STANDIN_DEVICES_CONTROL_H

#include "control.h"

/* Per MTD device N (the regular file /dev/mtdN is its flash):
 *   mtdN.erasesize  the erase size as decimal text (absent: 65536)
 *   mtdN.locked     present while the device is locked
 *   mtdN.extent     "start size\n" (hexadecimal) of the last extent request
 *   mtdN.fis_misread "<data length, hexadecimal> <entry name>\n": once the FIS
 *                   request has rewritten that entry of the directory on
 *                   device N, read() of the device shows the entry with this
 *                   data length, whatever the flash holds (a directory that
 *                   no longer reads back what was written); the library
 *                   then adds mtdN.fis_misread.armed. pread, with which the
 *                   test side looks at the flash, shows the flash. */
#define ZELK_STANDIN_MTD_DIR ZELK_STANDIN_DIR "/mtd"
#define ZELK_STANDIN_MTD_DEFAULT_ERASESIZE 65536u

/* A board whose whole flash is one device: present, it holds one line of
 * decimal numbers, the flash units the last format gave and the data length
 * of each of the 8 partitions /dev/mtd0 to /dev/mtd7 (whose lengths are
 * their files' sizes). Absent, the board's layout requests fail (ENOTTY). */
#define ZELK_STANDIN_MTD_WHOLE ZELK_STANDIN_MTD_DIR "/whole"

/* Per interface: "<name>.speed" holds the link speed (decimal Mbit/s) that
 * the link-settings request reports instead of the link's own; "<name>.flags"
 * flags (a C number, IFF_MASTER 0x400, IFF_SLAVE 0x800) added to what the
 * flags request reports; "<name>.vlan" the real device of a VLAN. The
 * bonding driver's "/proc/net/bonding/<bond>" is "bonding/<bond>" here. */
#define ZELK_STANDIN_NET_DIR ZELK_STANDIN_DIR "/net"

/* Present: sleep() returns at once (and is traced) instead of waiting. */
#define ZELK_STANDIN_NO_PAUSE ZELK_STANDIN_DIR "/no_pause"
/* Present: usleep() and nanosleep() return at once and semtimedop() tries
 * once without waiting, each traced with the time it was given. A switch of
 * its own, since tests wait for events with short pauses of their own. */
#define ZELK_STANDIN_NO_TIMED_WAIT ZELK_STANDIN_DIR "/no_timed_wait"

/* Present, it names one path: the next mkdir() of exactly that path, once
 * the folder is made (or refused), holds its caller before it returns. The
 * library removes this file (so it holds one caller once), opens the FIFO
 * ZELK_STANDIN_MKDIR_HELD for writing and writes one byte (the test, reading
 * it, knows the caller is held), then opens the FIFO ZELK_STANDIN_MKDIR_GO
 * for reading and waits for its end (the test opens and closes it). The
 * test makes both FIFOs before it writes this file. */
#define ZELK_STANDIN_MKDIR_HOLD ZELK_STANDIN_DIR "/mkdir_hold"
#define ZELK_STANDIN_MKDIR_HELD ZELK_STANDIN_DIR "/mkdir_held"
#define ZELK_STANDIN_MKDIR_GO ZELK_STANDIN_DIR "/mkdir_go"

#endif
