/*
 * Builds the snmpd access line for local programs, with a fixed community to fall back on.
 */
#include "updater/steps/internal/snmp_conf.h"

#include "ylib_file.h"
#include "ylib_info.h"

namespace updt::steps {

std::string LocalCommunityLine()
{
    std::string community = "pirw";
    char value[16] = "";
    if (YLIBCFileGetKeyValue(YLIB_INFO_DEFAULTS_CONF, "snmp_local_community", value,
                             sizeof value, 0) == 5) {
        bool letters = true;
        for (int i = 0; i < 4; ++i)
            letters = letters && value[i] >= 'a' && value[i] <= 'z';
        // One digit or capital among the four characters tested is enough to keep "pirw".
        if (letters)
            community = value;
    }
    return "rocommunity " + community + " localhost";
}

}  // namespace updt::steps
