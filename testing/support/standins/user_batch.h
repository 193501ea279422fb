// Stand-ins around the user batch: the plug-in scripts that dump
// the environment they were run with, one that outlives the plug-in limit,
// and the VPN package's RADIUS script.
#pragma once

#include <map>
#include <string>

#include "testing/support/root/fixture.h"

namespace ylib_testing {

// "/usr/libexec/<event>/dump-<version>": a plug-in script of that interface
// version that writes its environment into "/tmp/<event>-<version>.<pre|post>"
// on each action (the share batches use it too).
void installDumpPlugin(const std::string &event, const std::string &version);
// "/usr/libexec/user_set/dump-1.0" and "dump-1.1": plug-in scripts of
// interface versions 1.0 and 1.1 that write their environment into
// "/tmp/user_set-<version>.<pre|post>" on each action.
void installDumpPlugins();
// "/usr/libexec/user_set/slow": answers its version at once, then sleeps a
// minute on each action (far past the limit); its start is recorded in
// "/tmp/user_set-slow.<pre|post>".
void installSlowPlugin();
// The environment a dump plug-in of the version ("1.0", "1.1") saw for the
// action ("pre", "post"); empty when it never ran.
std::map<std::string, std::string> pluginEnv(const std::string &version,
                                             const std::string &action);
// The same for another event's dump plug-in.
std::map<std::string, std::string> pluginEnv(const std::string &event, const std::string &version,
                                             const std::string &action);

// "/var/packages/VPNTrellis/target/scripts/radiusd.sh": records its call.
StandinProgram radiusdStandin();

}  // namespace ylib_testing
