/* Multi-result record: the outcome of a batch operation, one error code per
 * item and whether a plug-in run around the batch failed. One heap block. */
#ifndef YLIB_MRESULT_H
#define YLIB_MRESULT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Size of a new record. */
#define YLIB_MRESULT_ALLOC_SIZE 80

typedef struct _tag_YLIBMRESULT {
    unsigned int nItems;  /* number of items */
    int cbAlloc;          /* size of the block in bytes */
    int pluginError;      /* 1 when a plug-in failed */
    int coreError[];      /* nItems error codes, 0 = success */
} YLIBMRESULT, *PYLIBMRESULT;

PYLIBMRESULT YLIBCMResultAlloc(void);
void YLIBCMResultFree(PYLIBMRESULT pMResult);
/* Sizes the record for nItems items all holding code; the record, possibly
 * moved. NULL means the record is gone (released) as well. */
PYLIBMRESULT YLIBCMResultInit(PYLIBMRESULT pMResult, unsigned int nItems, int code);
/* Enlarges the block to hold cbNeed bytes; NULL with 0x0200 when that fails
 * (the old block is then released). */
PYLIBMRESULT YLIBCMResultExpand(PYLIBMRESULT pMResult, int cbNeed);
int YLIBCMResultSetCoreError(PYLIBMRESULT pMResult, unsigned int idx, int code);
int YLIBCMResultSetPluginError(PYLIBMRESULT pMResult);
int *YLIBCMResultCoreErrorsGet(PYLIBMRESULT pMResult);
int YLIBCMResultCoreSuccess(PYLIBMRESULT pMResult);
int YLIBCMResultPluginSuccess(PYLIBMRESULT pMResult);

#ifdef __cplusplus
}
#endif

#endif
