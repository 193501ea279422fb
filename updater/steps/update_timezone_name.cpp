/*
 * Corrects the stored zone name Ekaterinberg to Ekaterinburg: 1 means the value was rewritten, 0
 * that it needed no change, -1 a failure.
 */
#include <cstring>

#include "updt_steps.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_time.h"

extern "C" int UpdateTimezoneName(void)
{
    char zone[64] = "";
    const int got = YLIBCFileGetKeyValue(YLIB_INFO_CONF, ZELK_ZONE_KEY, zone, sizeof zone, 0);
    if (got < 0) return -1;
    if (got == 0 || strcmp(zone, "Ekaterinberg") != 0) return 0;
    if (YLIBCFileSetKeyValue(YLIB_INFO_CONF, ZELK_ZONE_KEY, "Ekaterinburg", "%s=\"%s\"\n") < 0)
        return -1;
    return 1;
}
