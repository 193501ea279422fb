/* The system archive and the packages moved onto the data volume, the system
 * patch files copied to the disk's system partition, and the on-disk check. */
#ifndef UPDT_ARCHIVE_H
#define UPDT_ARCHIVE_H

#ifdef __cplusplus
extern "C" {
#endif

/* The system patch file names come in slots of this many bytes. */
#define UPDT_PATCH_FILE_SLOT 64

/* Moves "hda1.tgz" and "packages" of the patch directory onto the volume.
 * 0; -1 when the archive could not be moved. */
int UPDTMoveUpgradeFiles(const char *szPatchDir, const char *szVolume);
/* Removes the moved archive and packages from gszVolume. */
void UPDTRemoveUpgradeFiles(void);
/* Copies the system patch files to the disk's system partition. 0, or the
 * failing step's result. */
int UPDTBackupMigrationImage(void);
/* 0 enough room under the mount point for the nFiles names (szNames holds
 * them at UPDT_PATCH_FILE_SLOT-byte steps); not 0 otherwise. */
int UPDTCheckMigrationSpace(int nFiles, const char *szNames, const char *szMountPoint);
/* Empties and re-creates the folder. 0; the failing command's exit status. */
int UPDTResetFolder(const char *szFolder);
/* Copies the nFiles names into the folder. 0; the first failing copy's exit
 * status. */
int UPDTCopyPatchFiles(int nFiles, const char *szNames, const char *szFolder);
/* The on-disk check of a patch folder. 0, -1, 5, or a code of the patch
 * comparison (7, 9, 10, 13). */
int UPDTCheckDiskVersion(const char *szFolder, int blNetworkInstall);

#ifdef __cplusplus
}
#endif

#endif
