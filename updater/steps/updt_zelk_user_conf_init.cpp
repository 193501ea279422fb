#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/atomic_file.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "zelk_user.h"

namespace {

constexpr const char *kUserListFile = "/etc/zelkuser.conf";
constexpr const char *kMailFile = "/etc/mail";

struct UserInfoList {
    PZELKLOCALUSERINFO head = nullptr;
    ~UserInfoList() { ZELKLocalUserInfoFree(&head); }
};

int WriteUserLines(FILE *out)
{
    UserInfoList users;
    if (ZELKLocalUserInfoEnum(&users.head) < 0) {
        STEP_LOG("ZELKLocalUserInfoEnum failed. zelkerr=[0x%04X]", YLIBCErrorGetCode());
        return -1;
    }
    for (PZELKLOCALUSERINFO p = users.head; p != nullptr; p = p->pNext) {
        if (p->uid <= 1025 || p->szName == nullptr) continue;
        char mail[1024] = "";
        if (YLIBCFileGetKeyValue(kMailFile, p->szName, mail, sizeof mail, 0) < 0) {
            STEP_LOG("YLIBCFileGetKeyValue failed. zelkerr=[0x%04X]", YLIBCErrorGetCode());
            mail[0] = '\0';
        }
        char line[1524];
        const int n = snprintf(line, sizeof line, "%s:11:%s", p->szName, mail);
        if (n < 0 || static_cast<size_t>(n) >= sizeof line) {
            STEP_LOG("user line of %s too long", p->szName);
            return -1;
        }
        if (fprintf(out, "%s\n", line) < 0) {
            STEP_LOG("fprintf failed. errno:%d, message:%m", errno);
            return -1;
        }
    }
    return 0;
}

}  // namespace

// The list is written into a temporary file beside it and renamed over it
// at the end: a failure half-way keeps the old list.
extern "C" int UPDTZelkUserConfInit(void)
{
    ylib::AtomicFile file;
    if (file.Create(kUserListFile) != 0) {
        STEP_LOG("get user uid failed. errno=%d", errno);
        return -1;
    }
    int ret = WriteUserLines(file.Stream());
    STEP_LOG("%s, ret: %d", "UPDTZelkUserConfInit", ret);
    if (ret == 0 && file.Commit(geteuid(), getegid(), 0644) != 0) {
        STEP_LOG("fchmod failed. errno:%d, message:%m", errno);
        ret = -1;
    }
    return ret;
}
