#include <glob.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"

namespace {

struct GlobFree {
    glob_t g{};
    ~GlobFree() { globfree(&g); }
};

}  // namespace

// A package that is installed brings its own start script: the old one
// of the same name in the system's rc folder is removed.
extern "C" int UpdateRemoveObsoleteRcScripts(void)
{
    GlobFree found;
    if (glob("/usr/local/etc/rc.d/*.sh", GLOB_ERR, nullptr, &found.g) != 0 ||
        found.g.gl_pathc == 0)
        return -1;
    for (size_t i = 0; i < found.g.gl_pathc; ++i) {
        const std::string script = found.g.gl_pathv[i];
        const std::string base = script.substr(script.rfind('/') + 1);
        std::string package = "/var/packages/" + base;
        if (package.size() > 3) package.resize(package.size() - 3);
        struct stat st {};
        if (stat(package.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) unlink(script.c_str());
    }
    return 0;
}
