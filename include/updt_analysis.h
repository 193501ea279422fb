/* Patch analysis: the patch's "VERSION" against the running system (and, on
 * a network install, against the system on the disk), room on the system
 * partition and on the data volumes, and the mount of the disk's system
 * partition at "/tmpRoot". */
#ifndef UPDT_ANALYSIS_H
#define UPDT_ANALYSIS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define UPDT_UNIQUE_SIZE 33
#define UPDT_TMP_ROOT "/tmpRoot"

/* Version record of a patch, from the "VERSION" file of its folder. */
typedef struct _UPDTVERSION {
    char unique[UPDT_UNIQUE_SIZE];  /* model id */
    int32_t majorversion;
    int32_t minorversion;
    int32_t buildphase;
    int32_t buildnumber;
    int32_t version;                /* majorversion x 100 + minorversion mod 100 */
    int64_t extractsize;            /* KB the unpacked system needs */
    int64_t packageextractsize;     /* KB the unpacked packages need */
} UPDTVERSION;

/* Version record of an installed system under a root folder. */
typedef struct _UPDTSYSVERSION {
    char unique[UPDT_UNIQUE_SIZE];
    int32_t majorversion;
    int32_t minorversion;
    int32_t version;
    int32_t buildnumber;
    int32_t buildphase;
} UPDTSYSVERSION;

/* The whole analysis of the patch in gszPatchDir. 0 or a result code
 * (5 to 10, 12, 13, 16, 20). */
int UPDTAnalyzePatch(int blNetworkInstall, UPDTVERSION *pVersion);
/* 0; -1 with *pCode 7 or 9. */
int UPDTReadPatchVersion(const char *szFolder, UPDTVERSION *pVersion, int *pCode);
/* 0; -1 with *pCode 8 or 6. */
int UPDTReadSysVersion(const char *szRoot, UPDTSYSVERSION *pSys, int *pCode);
/* 0; -1 with *pCode 13, 20 or 10. */
int UPDTCompareVersion(const UPDTSYSVERSION *pSys, const UPDTVERSION *pPatch,
                       int blNetworkInstall, int blOnDisk, int *pCode);
/* 0 same model; -1. */
int UPDTCompareUnique(const UPDTSYSVERSION *pSys, const UPDTVERSION *pPatch);
/* 0; -1 (the user message is written). */
int UPDTCheckExtractSize(const UPDTVERSION *pPatch);
/* 1 enough room for llKBytes; 0 not enough, or the room is unknown. */
int UPDTCheckSysPartitionSize(int64_t llKBytes);
/* 1; 0. The size of the system partition in 512-byte sectors. */
int UPDTIsSysPartitionResizable(int64_t llSectors);
/* 0; -1. */
int CheckPackageSize(const UPDTVERSION *pPatch);
/* 0 mounted (or already mounted from that device); else the failing
 * command's exit status. */
int UPDTMountRoot(const char *szDevice, const char *szMountPoint);
/* Exit status of the unmount command. */
int UPDTUmountRoot(const char *szMountPoint);
/* 1 first is higher, -1 first is lower, 0 equal or a NULL argument. */
int UPDTCompareVersionString(const char *szFirst, const char *szSecond);

#ifdef __cplusplus
}
#endif

#endif
