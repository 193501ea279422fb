#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/internal/atomic_file.h"
#include "updater/steps/internal/account_cleanup.h"
#include "updater/steps/internal/step_files.h"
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

// The comment lines of the old list: the accounts module's uid index is
// one of them, and the module cannot open its database without it.
struct OldList {
    std::vector<std::string> comments;
};

OldList ReadOldList()
{
    OldList old;
    updt::steps::FilePtr in(fopen(kUserListFile, "re"));
    if (!in) return old;
    char *buf = nullptr;
    size_t cb = 0;
    ssize_t n;
    while ((n = getline(&buf, &cb, in.get())) >= 0) {
        std::string line(buf, static_cast<size_t>(n));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.empty()) continue;
        if (line[0] == '#') old.comments.push_back(line);
    }
    free(buf);
    return old;
}

// A user of the old fixed uid 1022 is an ordinary user whose uid the same
// walk renews later: it gets its line like every other, or it would end as
// the one user without the privileges the list seeds.
bool Listed(uint32_t uid) { return uid > 1025 || uid == 1022; }

int WriteUserLines(FILE *out)
{
    const OldList old = ReadOldList();
    for (const std::string &c : old.comments)
        if (fprintf(out, "%s\n", c.c_str()) < 0) return -1;
    UserInfoList users;
    if (ZELKLocalUserInfoEnum(&users.head) < 0) {
        STEP_LOG("ZELKLocalUserInfoEnum failed. zelkerr=[0x%04X]", YLIBCErrorGetCode());
        return -1;
    }
    for (PZELKLOCALUSERINFO p = users.head; p != nullptr; p = p->pNext) {
        if (!Listed(p->uid) || p->szName == nullptr) continue;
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
    if (updt::steps::OnceDone(updt::steps::kUserListMark)) {
        STEP_LOG("%s, ret: %d", "UPDTZelkUserConfInit", 0);
        return 0;
    }
    // The accounts module cannot list the users without a list file (an
    // old board may have none): an empty one goes in first, as the old
    // truncating open made it, and the whole list replaces it below.
    if (access(kUserListFile, F_OK) != 0 && errno == ENOENT &&
        ylib::CreateNewFile(kUserListFile, "") != 0 && access(kUserListFile, F_OK) != 0) {
        STEP_LOG("get user uid failed. errno=%d", errno);
        return -1;
    }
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
    if (ret == 0) {
        updt::steps::AccountFilesChanged();
        updt::steps::SetOnceDone(updt::steps::kUserListMark);
    }
    return ret;
}
