#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "core/internal/atomic_file.h"
#include "updater/steps/internal/step_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"

namespace {

// The link is made under a temporary name beside the file and renamed over
// it: removing the file first and linking after would leave the package
// without its message file when the link failed or the run was stopped.
int RelinkMessageFile(const char *pkgFile, const char *sysCopy, const char *name)
{
    char target[4096];
    if (readlink(pkgFile, target, sizeof target) >= 0 || errno != EINVAL) return 0;
    const std::string temp = std::string(pkgFile) + ".updater-link";
    unlink(temp.c_str());
    if (symlink(sysCopy, temp.c_str()) != 0) {
        STEP_LOG("Failed to link %s in Squeeze Center from system.", name);
        return -1;
    }
    if (ylib::RenameIntoPlace(temp.c_str(), pkgFile) != 0) {
        unlink(temp.c_str());
        STEP_LOG("Failed to remove %s in Squeeze Center.", name);
        return updt::steps::FailedWrite(YLIB_ERR_RENAME, __LINE__);
    }
    return 0;
}

}  // namespace

extern "C" int UpdateSqueezeCenter(void)
{
    int result = 0;
    if (RelinkMessageFile("/var/packages/SqueezeCenter/target/MySQL/errmsg.sys",
                          "/usr/zelk/mysql/share/mysql/english/errmsg.sys", "errmsg.sys") < 0)
        result = -1;
    if (RelinkMessageFile("/var/packages/SqueezeCenter/target/MySQL/errmsg.txt",
                          "/usr/zelk/mysql/share/mysql/errmsg.txt", "errmsg.txt") < 0)
        result = -1;
    STEP_LOG_ERR_COLON("UpdateSqueezeCenter", result);
    return result;
}
