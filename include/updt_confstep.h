/* The configuration step dispatcher: runs the migration steps of one
 * start-up event for the build of the firmware that wrote the configuration. */
#ifndef UPDT_CONFSTEP_H
#define UPDT_CONFSTEP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Start-up event ids; "all" matches every row. */
#define UPDT_EVENT_BEFORE_NETWORK_START  1
#define UPDT_EVENT_BEFORE_SPACE_ASSEMBLE 2
#define UPDT_EVENT_BEFORE_QLAMD_START    3
#define UPDT_EVENT_BEFORE_SERVICE_START  4
#define UPDT_EVENT_ALL                   5

/* One row of a step table; a row without a step ends the table. */
typedef struct _UPDTCONFSTEP {
    uint32_t threshold;   /* highest old build the step runs for; 0 every build */
    int (*step)(void);    /* not below 0 success, below 0 failure */
    uint32_t event;       /* start-up event id */
} UPDTCONFSTEP;

extern const UPDTCONFSTEP gConfStepTableA[];
extern const UPDTCONFSTEP gConfStepTableB[];

/* 0 when every step that ran succeeded; -1 on bad arguments, an unreadable
 * build number or a failed step. Table B runs only when blTableB is set. */
int UPDTConfigUpgrade(const char *szVersionFile, const char *szEvent, int blTableB);
/* 0; -1 when a step failed. */
int UPDTRunConfigSteps(uint32_t uOldBuild, uint32_t uEvent, int blTableB);
/* 0 not run or succeeded; -1 failed (or a NULL row). */
int UPDTRunConfigStep(const UPDTCONFSTEP *pRow, uint32_t uOldBuild, uint32_t uEvent);

#ifdef __cplusplus
}
#endif

#endif
