/* Backup helpers of the system services: the DOS archive bit that marks a
 * file or folder as changed since the last backup. */
#ifndef ZELK_BACKUP_H
#define ZELK_BACKUP_H

#ifdef __cplusplus
extern "C" {
#endif

/* The appliance kernel's fcntl command that clears the archive bit of an
 * open file or folder (no third argument). */
#define ZELK_FCNTL_CLEAR_ARCHIVE 15

/* Clears the archive bit of the file: 0, or -1 (0x0D00 NULL, 0x0900 the file
 * cannot be opened). */
int ZELKBackupCleanFileArchiveBit(const char *szFile);
/* Clears the archive bit of the folder itself, not of its contents: 0, or
 * -1 (0x0D00 NULL, 0x0900 the folder cannot be opened). */
int ZELKBackupCleanDirArchiveBit(const char *szDir);

#ifdef __cplusplus
}
#endif

#endif
