/* What the MTD emulations (mtd.c, mtd_whole.c) share. Hidden: the programs
 * the library is loaded into must see none of these names. */
#ifndef ZELK_STANDIN_MTD_FLASH_H
#define ZELK_STANDIN_MTD_FLASH_H

#include <stddef.h>
#include <sys/types.h>

#define STANDIN_HIDDEN __attribute__((visibility("hidden")))

/* N of "/dev/mtdN", or -1 for any other path. */
STANDIN_HIDDEN int standin_mtd_number(const char *path);

/* Fills [from, to) of the flash file with erased bytes (0xFF). 0; -1. */
STANDIN_HIDDEN int standin_mtd_fill_erased(int fd, off_t from, off_t to);

/* Replaces a control file's text, creating the MTD control folder when
 * needed. 0; -1. */
STANDIN_HIDDEN int standin_mtd_write_control(const char *path, const char *text);


#endif
