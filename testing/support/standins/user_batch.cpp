/*
 * Installs shell plugins under /usr/libexec/<event> that leave files in /tmp, and reads those
 * files back. A dump plugin writes its environment to a file named after event, version and
 * action, and pluginEnv builds the same name to parse it.
 */
#include "testing/support/standins/user_batch.h"

#include <fstream>
#include <sys/stat.h>

namespace ylib_testing {

namespace {

// The version query exits before the body, so it leaves no trace in /tmp. Otherwise "--post"
// becomes act=post, which the body uses in file names.
void writePlugin(const std::string &event, const std::string &name, const std::string &version,
                 const std::string &body)
{
    makeDir("/usr/libexec/" + event, 0755);
    writeFile("/usr/libexec/" + event + "/" + name,
              "#!/bin/sh\n"
              "if [ \"$1\" = --sdk-mod-ver ]; then echo '" + version + "'; exit 0; fi\n"
              "act=${1#--}\n" + body + "\n",
              0755);
}

}  // namespace

void installDumpPlugin(const std::string &event, const std::string &version)
{
    writePlugin(event, "dump-" + version, version,
                "env > /tmp/" + event + "-" + version + ".$act");
}

void installDumpPlugins()
{
    for (const char *version : {"1.0", "1.1"})
        installDumpPlugin("user_set", version);
}

void installSlowPlugin()
{
    // The touch comes first, so a test can see that the plugin began while it still sleeps.
    writePlugin("user_set", "slow", "1.0", "touch /tmp/user_set-slow.$act\nsleep 60");
}

std::map<std::string, std::string> pluginEnv(const std::string &version, const std::string &action)
{
    return pluginEnv("user_set", version, action);
}

std::map<std::string, std::string> pluginEnv(const std::string &event, const std::string &version,
                                             const std::string &action)
{
    std::map<std::string, std::string> env;
    std::ifstream in("/tmp/" + event + "-" + version + "." + action);
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first "=", so OPTS=a=b gives OPTS the value a=b. A missing dump gives an
        // empty map.
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            env[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return env;
}

StandinProgram radiusdStandin()
{
    return StandinProgram("/var/packages/VPNTrellis/target/scripts/radiusd.sh", "exit 0\n");
}

}  // namespace ylib_testing
