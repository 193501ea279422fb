// The steps of the script plug-ins that the public operations share.
#pragma once

#include "ylib_plugin.h"

namespace ylib::plugin {

// The module's row of the version table; nullptr when it has none.
const PLUGIN_MOD_VER *ZELKPluginIModVerGet(const char *szModule);

// The version handshake: true when the script answers "--sdk-mod-ver" with
// the major version and a minor version not above minor (within the time
// limit; the script is run directly, never through a shell).
bool ZELKPluginICheckSdkModVer(const char *szPath, int major, int minor);

// One folder: appends the accepted scripts to *ppList. 0; -1 when the folder
// cannot be listed.
int ZELKPluginIEnumDir(const char *szDir, int major, int minor, PYLIBSZLIST *ppList);

// Both folders of the event, in order; under a FirmwareSteady, the scripts
// its first scan of the event accepted. 0; -1.
int ZELKPluginIScan(const char *szEvent, int major, int minor, PYLIBSZLIST *ppList);

// Child side: sets one variable per argument. 0; -1.
int ZELKPluginIExportArgs(const YLIBSZHASH *pArgs);

// Child side: runs one script with "--pre" or "--post" under the limit,
// logging a failure. 0; -1.
int ZELKPluginIRunOne(const char *szPath, int type);

// Child side: every script of the context, in order.
void ZELKPluginIRunAll(const PLUGIN_COMMON_DATA *pCtx, int type);

}  // namespace ylib::plugin
