#include <strings.h>

#include "core/internal/defaults_file.h"
#include "ylib_info.h"

extern "C" int YLIBCINFOIsDefaultYes(const char *szKey)
{
    if (szKey == nullptr)
        return 0;
    // Room for 4 characters: a longer value is not read and counts as "no".
    char szValue[5] = {};
    ylib::info::DefaultsKeyValue(szKey, szValue, sizeof szValue);
    return strcasecmp(szValue, "yes") == 0 ? 1 : 0;
}
