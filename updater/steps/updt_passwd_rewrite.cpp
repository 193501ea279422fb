#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/atomic_file.h"
#include "core/internal/owned_containers.h"
#include "updater/steps/internal/account_cleanup.h"
#include "updater/steps/internal/step_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_list.h"

namespace {

constexpr const char *kPasswd = "/etc/passwd";
constexpr const char *kHomes = "/var/services/homes";

// Ends the walk of the password database however the rewrite leaves.
struct PwWalk {
    PwWalk() { setpwent(); }
    ~PwWalk() { endpwent(); }
    PwWalk(const PwWalk &) = delete;
    PwWalk &operator=(const PwWalk &) = delete;
};

// Copies every local account; 0, or the errno of a failed read or write.
int CopyLocalAccounts(FILE *out)
{
    const PwWalk walk;
    char buf[4096];
    struct passwd pw {}, *ppw = nullptr;
    while (true) {
        const int rc = getpwent_r(&pw, buf, sizeof buf, &ppw);
        if (rc == ENOENT || (rc == 0 && ppw == nullptr)) return 0;
        // Any other failure would end the walk early and drop every later
        // account from the file: the old file is kept instead.
        if (rc != 0) {
            STEP_LOG("getpwent_r failed. errno:%d", rc);
            return rc;
        }
        if (pw.pw_name == nullptr || pw.pw_name[0] == '\0') continue;
        // Domain (backslash) and directory (at sign) accounts are not
        // stored in the local file.
        if (strchr(pw.pw_name, '\\') != nullptr || strchr(pw.pw_name, '@') != nullptr) continue;
        std::string home;
        if (pw.pw_uid == 1024 || pw.pw_uid > 1025) {
            home = std::string(kHomes) + "/" + pw.pw_name;
            pw.pw_dir = home.data();
        }
        if (putpwent(&pw, out) != 0) {
            const int err = errno != 0 ? errno : EIO;
            STEP_LOG("putpwent failed. errno:%d, message:%m", err);
            return err;
        }
    }
}

}  // namespace

extern "C" int UPDTpasswdRewrite(void)
{
    ylib::SzListPtr list(YLIBCSzListAlloc(1024));
    if (!list) {
        STEP_LOG("YLIBCSzListAlloc failed. zelkerr=[0x%04X]", YLIBCErrorGetCode());
        return -1;
    }
    // The temporary file lies beside the list, named after this writer: one
    // a killed run left is removed here.
    ylib::AtomicFile file;
    if (file.Create(kPasswd) != 0) {
        STEP_LOG("mkstemp passwd tmpfile failed. errno:%d, message:%m", errno);
        return -1;
    }
    FILE *out = file.Stream();
    const int fd = fileno(out);
    int ret = CopyLocalAccounts(out) == 0 ? 0 : -1;
    if (ret == 0 && fflush(out) != 0) {
        STEP_LOG("fflush failed. errno:%d, message:%m", errno);
        ret = updt::steps::FailedWrite(YLIB_ERR_WRITE, __LINE__);
    }
    if (ret == 0 && fsync(fd) != 0) {
        STEP_LOG("fsync failed. errno:%d, message:%m", errno);
        ret = updt::steps::FailedWrite(YLIB_ERR_WRITE, __LINE__);
    }
    if (ret == 0 && fchmod(fd, 0644) != 0) {
        STEP_LOG("fchmod failed. errno:%d, message:%m", errno);
        ret = -1;
    }
    STEP_LOG("%s, ret: %d", "UPDTpasswdRewrite", ret);
    if (ret == 0) {
        if (const int rc = file.Commit(geteuid(), getegid(), 0644); rc != 0) {
            STEP_LOG("rename passwd failed. errno:%d, message:%m", errno);
            ret = updt::steps::FailedWrite(rc, __LINE__);
        } else {
            updt::steps::AccountFilesChanged(updt::steps::AccountDbs::Users);
        }
    }
    return ret;
}
