// The SNMP daemon's configuration as the steps edit it.
#pragma once

#include <string>

namespace updt::steps {

inline constexpr const char *kSnmpdConf = "/usr/zelk/etc/snmpd.conf";

// The line that opens SNMP to the appliance's own programs, without its
// line end: "rocommunity", the local community ("snmp_local_community" of
// the defaults when it is four lower-case letters, else "pirw") and
// "localhost".
std::string LocalCommunityLine();

}  // namespace updt::steps
