/* The copy button's destination: the shared folder into which the contents
 * of an inserted USB disk or SD card are copied, one key of
 * "/etc/zelkinfo.conf" per kind of medium, "public" by default. */
#ifndef ZELK_USBCOPY_H
#define ZELK_USBCOPY_H

#include "zelk_share.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of medium. */
#define ZELK_USBCOPY_USB 1
#define ZELK_USBCOPY_SD  2

/* The default destination share. */
#define ZELK_USBCOPY_DEFAULT_SHARE "public"
/* The detection tool run when no medium is being applied. */
#define ZELK_USBCOPY_DETECT_TOOL "/usr/zelk/bin/zelkusbcam"

/* Sets the destination to the share's name (NULL clears it) under the
 * "zelkinfo" lock, then tells the system-control daemon whether the medium
 * being applied fits into the share's volume (signal 10) or not, or that
 * there is no destination (signal 12), on models with USB or SD copy. 0; -1
 * (0x0D00 for another kind or a name a key line cannot hold). */
int USBCopySetDestFolder(int kind, const ZELKSHARE *pShare);

/* The destination name; a missing key or a share that is gone is replaced
 * by the default first. 0; -1 (0x0D00). */
int USBCopyGetDestFolder(int kind, char *szFolder, int cbFolder);

/* After szDeleted was deleted: 0 when the destination szDest is another
 * share; 1 when it was reset (to "public", or cleared when "public" itself
 * was deleted); -1. */
int USBCopyResetShareFolder(int kind, const char *szDest, const char *szDeleted);

/* Destination = "public" when that share exists, else cleared. 0; -1. */
int USBCopySetUsbCopyFolderToDefault(int kind);

/* 1 with the default share's name in szFolder, 0 when it does not exist,
 * -1 (0x0D00 for another kind or a buffer it does not fit). */
int CheckUsbDefaultFolderExist(int kind, char *szFolder, int cbFolder);

#ifdef __cplusplus
}
#endif

#endif
