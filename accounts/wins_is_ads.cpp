/*
 * Returns 1 when the Samba configuration's security value is exactly "ads", and 0 otherwise, also
 * when the key cannot be read.
 */
#include <cstring>

#include "ylib_file.h"
#include "zelk_wins.h"

extern "C" int BlWINIIsADS(void)
{
    char value[256] = {};
    return YLIBCFileGetKeyValue(ZELK_SMB_CONF, "security", value, sizeof value, 0) > 0 &&
                   std::strcmp(value, "ads") == 0
               ? 1
               : 0;
}
