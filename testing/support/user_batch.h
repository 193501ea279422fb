// Stand-ins around the user batch: the "user_set" plug-in scripts that dump
// the environment they were run with, one that outlives the plug-in limit,
// and the VPN package's RADIUS script.
#pragma once

#include <map>
#include <string>

#include "testing/support/fixture.h"

namespace ylib_testing::user_batch {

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

// "/var/packages/VPNTrellis/target/scripts/radiusd.sh": records its call.
StandinProgram radiusdStandin();

}  // namespace ylib_testing::user_batch
