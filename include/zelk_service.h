/* File-service control: stopping, starting, restarting and reloading the
 * appliance's daemons by a mask of service bits. */
#ifndef ZELK_SERVICE_H
#define ZELK_SERVICE_H

#include <stdint.h>

#include "ylib_plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Actions. */
#define ZELK_SERVICE_STOP    1
#define ZELK_SERVICE_START   2
#define ZELK_SERVICE_RESTART 3
#define ZELK_SERVICE_RELOAD  4

/* Service bits of the request mask and their "done" bits in the result. */
#define ZELK_SERVICE_SMB      0x4u
#define ZELK_SERVICE_DONE_SMB 0x4u

/* Event bits of the plug-in record. */
#define ZELK_SERVICE_EVENT_IP       0x1
#define ZELK_SERVICE_EVENT_HOSTNAME 0x2
#define ZELK_SERVICE_EVENT_MTU      0x4

/* The record handed to the "service" plug-ins; a caller's event record has
 * this type and only its event bits are read. */
typedef struct _tag_SERVICE_PLUGIN_DATA {
    PLUGIN_COMMON_DATA plugin;
    int event;   /* ZELK_SERVICE_EVENT_* */
    int action;  /* ZELK_SERVICE_* */
    int result;
} SERVICE_PLUGIN_DATA, *PSERVICE_PLUGIN_DATA;

/* Acts on every service of the mask under the "srvmgr" lock; the mask of
 * "done" bits of the services acted on, or -1. */
int YLIBNetService(uint32_t mask, int action, PSERVICE_PLUGIN_DATA pEvent);

#ifdef __cplusplus
}
#endif

#endif
