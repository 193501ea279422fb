/*
 * Returns 1 when the defaults file has supportdomain set to yes; other results, errors included,
 * give 0.
 */
#include "updt_steps.h"
#include "ylib_file.h"
#include "ylib_info.h"

extern "C" int MigrateIsDomainSupported(void)
{
    return YLIBCFileCheckKeyValue(YLIB_INFO_DEFAULTS_CONF, "supportdomain", "yes", 0) == 1 ? 1
                                                                                           : 0;
}
