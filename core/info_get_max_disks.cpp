/*
 * Reads the maxdisks setting from the defaults as a number. A result of 0 can mean that the value
 * could not be read or that its text does not start with a number, for which atoi gives 0.
 */
#include <cstdlib>

#include "core/internal/defaults_file.h"
#include "core/internal/log.h"
#include "ylib_file.h"
#include "ylib_info.h"

extern "C" int YLIBCINFOGetMaxDisks(void)
{
    char szValue[64] = {};
    if (ylib::info::DefaultsKeyValue("maxdisks", szValue, sizeof szValue) <= 0) {
        YLOG_ERR("Failed to YLIBCFileGetKeyValue(%s,%s)", YLIB_INFO_DEFAULTS_CONF, "maxdisks");
        return 0;
    }
    return std::atoi(szValue);
}
