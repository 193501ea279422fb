// The one rule for an interface name that may become part of a path, an
// argument, a configuration value read by shell scripts or a plug-in
// variable: 1 to 15 characters of letters, digits, ".", "_" and "-", and not
// "." or "..", so "ifcfg-../x" or a blank can never be made of it. Shared by
// the network module and the PPPoE settings of the file-service module.
#pragma once

namespace ylib {

bool IfnameSafe(const char *szIfname);

} // namespace ylib
