#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <strings.h>
#include <unistd.h>

#include "core/internal/atomic_file.h"
#include "core/internal/owned_containers.h"
#include "updater/steps/internal/step_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_list.h"
#include "zelk_user.h"

namespace {

constexpr const char *kUserConf = "/etc/zelkuser.conf";
constexpr const char *kPrivConf = "/etc/zelkappprivilege.conf";

// One privilege line per user line; -1 at a line without ":" or a list
// that cannot be made.
int WritePrivileges(FILE *in, FILE *out)
{
    char *buf = nullptr;
    size_t cb = 0;
    const std::unique_ptr<char *, void (*)(char **)> freeBuf(&buf, [](char **p) { free(*p); });
    ssize_t n;
    while ((n = getline(&buf, &cb, in)) >= 0) {
        std::string line(buf, static_cast<size_t>(n));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (!line.empty() && line[0] == '#') continue;
        const size_t colon = line.find(':');
        const std::string name = line.substr(0, colon);
        if (strcasecmp(name.c_str(), "admin") == 0 || strcasecmp(name.c_str(), "guest") == 0)
            continue;
        if (colon == std::string::npos) return -1;
        const int flags = atoi(line.c_str() + colon + 1);
        ylib::SzListPtr list(ZELKUserAppPrivilegeListInit(flags));
        if (!list) return -1;
        PYLIBSZLIST raw = list.release();
        const int pushed = YLIBCSzListPush(&raw, ZELK_APP_FILEDECK);
        list.reset(raw);
        if (pushed < 0) return -1;
        if (ZELKUserPrivilegeDumpFp(out, name.c_str(), list.get()) != 0) return -1;
    }
    return ferror(in) ? -1 : 0;
}

}  // namespace

// The privilege file is written into a temporary file beside it and renamed
// over it at the end, so a failure keeps the old file whole.
extern "C" int UpdateZelkUserAppPrivilegeInit(void)
{
    updt::steps::FilePtr in(fopen(kUserConf, "re"));
    if (!in) return -1;
    ylib::AtomicFile out;
    if (out.Create(kPrivConf) != 0) return -1;
    int ret = WritePrivileges(in.get(), out.Stream());
    STEP_LOG("%s, ret: %d", "UpdateZelkUserAppPrivilegeInit", ret);
    if (ret == 0 && out.Commit(geteuid(), getegid(), 0644) != 0) {
        STEP_LOG("fchmod failed. errno:%d, message:%m", errno);
        ret = -1;
    }
    return ret;
}
