/* The firmware updater: its run settings, result codes and entry. */
#ifndef UPDATER_H
#define UPDATER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Buffer sizes of the run settings (terminator included). */
#define UPDT_VOLUME_SIZE      32
#define UPDT_PATCH_DIR_SIZE   256
#define UPDT_DEV_MTD_SIZE     16
#define UPDT_EVENT_SIZE       64
#define UPDT_VERSION_PATH_SIZE 128

/* Result codes of a run; each names the stage that failed. */
#define UPDT_RESULT_OK               0
#define UPDT_RESULT_BAD_OPTION       (-1)
#define UPDT_RESULT_CONFIG           (-1) /* a file of the configuration upgrade cannot be written */
#define UPDT_RESULT_OPEN_CWD         1  /* the starting directory cannot be opened */
#define UPDT_RESULT_RETURN_CWD       2  /* the return to it fails in the clean-up */
#define UPDT_RESULT_CHDIR            3  /* the change into the patch directory fails */
#define UPDT_RESULT_MOUNT_ROOT       5  /* the disk's system partition cannot be mounted */
#define UPDT_RESULT_SYS_VERSION      6  /* the installed system's version keys */
#define UPDT_RESULT_PATCH_VERSION    7  /* the patch's "VERSION" file */
#define UPDT_RESULT_SYS_UNIQUE       8  /* the installed system's "unique" */
#define UPDT_RESULT_PATCH_UNIQUE     9  /* the patch's "VERSION" has no "unique" */
#define UPDT_RESULT_NOT_NEWER        10 /* the patch's build is not newer */
#define UPDT_RESULT_MODEL            12 /* the model ids differ */
#define UPDT_RESULT_OLD_MAJOR        13 /* a major version below 2 */
#define UPDT_RESULT_BACKUP           15 /* the flash backup failed */
#define UPDT_RESULT_NO_ROOM          16 /* no room on the system partition or a volume; no memory */
#define UPDT_RESULT_FIS_READ         18 /* the FIS directory cannot be read */
#define UPDT_RESULT_PATCH_RECORDS    19 /* boot-loader script or patch records */
#define UPDT_RESULT_FLASH            20 /* firmware too old (A); a partition rewrite failed (P) */
#define UPDT_RESULT_MTD_BUFFER       23 /* the kernel's MTD buffer cannot be reserved or released */
#define UPDT_RESULT_MOVE_ARCHIVE     26 /* the system archive cannot be moved onto the volume */

/* Run settings: set once by the entry, read by every stage. */
extern char gszVolume[UPDT_VOLUME_SIZE];
extern char gszPatchDir[UPDT_PATCH_DIR_SIZE];
extern int gblGroupUpdate;
extern int gblNetworkInstall;
extern int gblTinlet;
extern int gnPartitions;
extern char gszDevMtdPartition[UPDT_DEV_MTD_SIZE];

/* The whole run of the program: reads the command line, chooses the mode
 * and returns the result code (the process's exit status). */
int UPDTMain(int argc, char **argv);

#ifdef __cplusplus
}
#endif

#endif
