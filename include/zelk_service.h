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

/* Appliance services that keep their data in a folder of a data volume. */
#define ZELK_SERVICE_ID_WEB          1
#define ZELK_SERVICE_ID_PHOTO        2
#define ZELK_SERVICE_ID_NETBACKUP    3
#define ZELK_SERVICE_ID_DOWNLOAD     4
#define ZELK_SERVICE_ID_VIDEO        5
#define ZELK_SERVICE_ID_MUSIC        6
#define ZELK_SERVICE_ID_MYSQL        7
#define ZELK_SERVICE_ID_SPOOL        8
#define ZELK_SERVICE_ID_SURVEILLANCE 9
#define ZELK_SERVICE_ID_HOMES        10
#define ZELK_SERVICE_ID_PGSQL        11

/* The id of the service whose shared folder has this name (ignoring case)
 * when this appliance supports it, else 0; 0 with 0x0D00 for a missing or
 * empty name. */
int ZELKServiceIdGet(const char *szName);

#ifdef __cplusplus
}
#endif

#endif
