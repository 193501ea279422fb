/* This process's copy of the emulated devices' control files (md_control.h,
 * disk_control.h), kept while the generation (control.h) stays the same:
 * a kernel answers an array's or a disk's request from what it holds, and
 * reading the files anew for each request cost a program several calls per
 * request (a listing of eight arrays and eight disks made more than a
 * hundred). Every writer of those files raises the generation once the file
 * is in place (testing/support does; a removal through this library raises
 * it too, so the mdadm stand-in's "rm" of an array's record counts). */
#ifndef ZELK_STANDIN_DEVICE_FILES_H
#define ZELK_STANDIN_DEVICE_FILES_H

#include <stddef.h>
#include <sys/types.h>

/* The file's first bytes, up to size, as one read of it gives them; -1
 * when it is missing. */
ssize_t standin_device_file_read(const char *path, void *out, size_t size);

/* Whether the file is there. */
int standin_device_file_exists(const char *path);

/* Whether the path names a file of the devices' control folders. */
int standin_device_file_path(const char *path);

/* Raises the generation: a control file changed. */
void standin_device_files_changed(void);

#endif
