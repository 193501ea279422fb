/* Script plug-ins: installed scripts of an event take part in a change, run
 * with "--pre" before it and "--post" after it, the change's details in their
 * environment. The plug-in operations never change the caller's error
 * state. */
#ifndef YLIB_PLUGIN_H
#define YLIB_PLUGIN_H

#include "ylib_hash.h"
#include "ylib_list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Action types. */
#define ZELK_PLUGIN_ACTION_PRE  4 /* scripts run with "--pre" */
#define ZELK_PLUGIN_ACTION_POST 5 /* scripts run with "--post" */

/* Script folders, "%s" the event (which may hold a "/"), searched in order. */
#define ZELK_PLUGIN_DIR       "/usr/libexec/%s"
#define ZELK_PLUGIN_LOCAL_DIR "/usr/local/libexec/%s"

/* The only environment variable a script sees besides its arguments. */
#define ZELK_PLUGIN_PATH \
    "/sbin:/bin:/usr/sbin:/usr/bin:/usr/zelk/sbin:/usr/zelk/bin:/usr/local/sbin:/usr/local/bin"

/* Seconds a script may take for one action (and for its version answer). */
#define ZELK_PLUGIN_TIMEOUT 2

/* The plug-in context; callers keep it at the start of their own context
 * records. All fields 0 before ZELKPluginInit and after ZELKPluginExit. */
typedef struct _tag_PLUGIN_COMMON_DATA {
    int initialised;     /* 1 after a successful ZELKPluginInit */
    PYLIBSZLIST plugins; /* full paths of the accepted scripts, in run order */
    PYLIBSZHASH args;    /* argument name to value: one variable each */
} PLUGIN_COMMON_DATA, *PPLUGIN_COMMON_DATA;

/* A module and the plug-in interface version it offers; the table ends with
 * a row whose module is NULL. */
typedef struct _tag_PLUGIN_MOD_VER {
    const char *module;
    int major;
    int minor;
} PLUGIN_MOD_VER;

/* Fills the context with the scripts of the event that answer
 * "--sdk-mod-ver" with the module's major version and a minor version not
 * above its own. A missing folder contributes nothing; a folder that is not
 * owned by root is passed over. 0; -1 (the context may still hold its list
 * and hash: ZELKPluginExit releases them). */
int ZELKPluginInit(const char *szModule, const char *szEvent,
                   PLUGIN_COMMON_DATA *pstPluginCommonData);

/* Sets one argument (a non-empty name). 0; -1. */
int ZELKPluginSetArg(PLUGIN_COMMON_DATA *pstPluginCommonData, const char *szName,
                     const char *szValue);
/* The argument as decimal text. 0; -1. */
int ZELKPluginSetArgInt(PLUGIN_COMMON_DATA *pstPluginCommonData, const char *szName, int value);
/* "<name>_NUM" = cItems, and "<name>_<i>" (from 1) for every item that is not
 * NULL. 0; -1. */
int ZELKPluginSetArgList(PLUGIN_COMMON_DATA *pstPluginCommonData, const char *szName,
                         const char *const *rgszItems, int cItems);

/* Runs every accepted script, in order, with "--pre" (type 4) or "--post"
 * (5) in a child with quiet streams and only PATH and the arguments in its
 * environment, each for at most 2 seconds (a script past it is killed with
 * its own children). A failing script is only logged. 0 (also for a context
 * that was never initialised); -1 when the child could not be forked or the
 * arguments could not be exported. */
int ZELKPluginAction(int type, PLUGIN_COMMON_DATA *pstPluginCommonData);

/* Releases the list and the hash and empties the context; harmless twice.
 * 0; -1 for NULL. */
int ZELKPluginExit(PLUGIN_COMMON_DATA *pstPluginCommonData);

#ifdef __cplusplus
}
#endif

#endif
