#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/internal/atomic_file.h"
#include "core/internal/conf_result.h"
#include "core/internal/fd_io.h"
#include "core/internal/key_value_read.h"
#include "core/internal/log.h"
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

// "/etc/mail" read once for the whole list (a board of 2000 users read it
// 2000 times), each user's address found in its text as the key reader
// finds it in the file, with the same failures.
class MailAddresses {
public:
    MailAddresses()
    {
        ylib::UniqueFile fp;
        if (!ylib::conf::OpenForReading(kMailFile, fp)) {
            error_ = YLIBCErrorGetCode();
            return;
        }
        if (!ylib::ReadAll(fileno(fp.Get()), text_)) error_ = YLIB_ERR_READ;
    }

    // Empty when the user has none, or (logged) when it cannot be had.
    std::string Of(const char *szName) const
    {
        std::string mail;
        int error = error_;
        if (error == 0) {
            switch (ylib::conf::FindKeyValueInText(text_, szName, 0, mail)) {
            case ylib::conf::KeyRead::kFound:
                if (mail.size() < kMailRoom) return mail;
                error = YLIB_ERR_BUFFER_SMALL;
                break;
            case ylib::conf::KeyRead::kAbsent: return {};
            case ylib::conf::KeyRead::kReadFailed: error = YLIB_ERR_READ; break;
            }
        }
        YLIB_SET_ERR(error);
        STEP_LOG("YLIBCFileGetKeyValue failed. zelkerr=[0x%04X]", YLIBCErrorGetCode());
        return {};
    }

private:
    static constexpr std::size_t kMailRoom = 1024;
    std::string text_;
    int error_ = 0;
};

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
    const MailAddresses addresses;
    for (PZELKLOCALUSERINFO p = users.head; p != nullptr; p = p->pNext) {
        if (!Listed(p->uid) || p->szName == nullptr) continue;
        const std::string mail = addresses.Of(p->szName);
        char line[1524];
        const int n = snprintf(line, sizeof line, "%s:11:%s", p->szName, mail.c_str());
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
    if (ret == 0) {
        if (const int rc = file.Commit(geteuid(), getegid(), 0644); rc != 0) {
            STEP_LOG("fchmod failed. errno:%d, message:%m", errno);
            ret = updt::steps::FailedWrite(rc, __LINE__);
        }
    }
    if (ret == 0) {
        updt::steps::AccountFilesChanged(updt::steps::AccountDbs::Users);
        updt::steps::SetOnceDone(updt::steps::kUserListMark);
    }
    return ret;
}
