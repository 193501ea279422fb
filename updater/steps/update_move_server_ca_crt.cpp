#include <cerrno>
#include <sys/types.h>
#include <unistd.h>

#include "core/internal/atomic_file.h"
#include "updater/steps/internal/step_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_fs.h"

namespace {

constexpr char kOld[] = "/usr/zelk/apache/conf/server-ca.crt";
constexpr char kFolder[] = "/usr/zelk/etc/ssl/ssl.intercrt";
constexpr char kNew[] = "/usr/zelk/etc/ssl/ssl.intercrt/server-ca.crt";

}  // namespace

extern "C" int UpdateMoveServerCACrt(void)
{
    if (access(kOld, F_OK) != 0)
        return 0;
    // The log lines name the command each part stands for.
    if (ZELKFSMkdirP(kFolder, nullptr, 0, static_cast<uid_t>(-1), static_cast<gid_t>(-1), -1) != 0) {
        STEP_LOG("/bin/mkdir -p %s failed.(errno:%d/%m)", kFolder, errno);
        return -1;
    }
    if (const int rc = ylib::CopyFileContent(kOld, kNew); rc != 0) {
        STEP_LOG("/bin/cp %s '%s' failed.(errno:%d/%m)", kOld, kNew, errno);
        return rc == YLIB_ERR_READ ? -1 : updt::steps::FailedWrite(rc, __LINE__);
    }
    // Only once the copy is in place (synced) does the old file go; a power
    // cut before leaves both and the next run copies again.
    unlink(kOld);
    return 0;
}
