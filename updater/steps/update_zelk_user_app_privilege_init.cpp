#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "core/internal/owned_containers.h"
#include "updater/steps/internal/account_cleanup.h"
#include "updater/steps/internal/step_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_list.h"
#include "zelk_user.h"

namespace {

constexpr const char *kUserConf = "/etc/zelkuser.conf";

struct Wanted {
    std::vector<std::string> names;
    std::vector<ylib::SzListPtr> lists;
};

// The lists of the users of the list file; -1 at a line without ":" or a
// list that cannot be made, before anything is stored.
int CollectLists(FILE *in, Wanted &out)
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
        ylib::SzListPtr list(ZELKUserAppPrivilegeListInit(atoi(line.c_str() + colon + 1)));
        if (!list) return -1;
        PYLIBSZLIST raw = list.release();
        const int pushed = YLIBCSzListPush(&raw, ZELK_APP_FILEDECK);
        list.reset(raw);
        if (pushed < 0) return -1;
        out.names.push_back(name);
        out.lists.push_back(std::move(list));
    }
    return ferror(in) ? -1 : 0;
}

}  // namespace

// The privileges are stored through the accounts module in one change: its
// table and the file it writes stay in step (the next account change
// would otherwise write the table's old lists back), the file is replaced
// whole or not at all, and a second run stores the same lists again.
extern "C" int UpdateZelkUserAppPrivilegeInit(void)
{
    if (updt::steps::OnceDone(updt::steps::kPrivilegeMark)) {
        STEP_LOG("%s, ret: %d", "UpdateZelkUserAppPrivilegeInit", 0);
        return 0;
    }
    updt::steps::FilePtr in(fopen(kUserConf, "re"));
    if (!in) return -1;
    Wanted wanted;
    int ret = CollectLists(in.get(), wanted);
    if (ret == 0 && !wanted.names.empty()) {
        std::vector<const char *> rgName;
        std::vector<PYLIBSZLIST> rgList;
        for (size_t i = 0; i < wanted.names.size(); ++i) {
            rgName.push_back(wanted.names[i].c_str());
            rgList.push_back(wanted.lists[i].get());
        }
        if (ZELKUserPrivilegeSet(rgName.data(), rgList.data(), static_cast<int>(rgName.size())) !=
            0) {
            STEP_LOG("ZELKUserPrivilegeSet failed. zelkerr=[0x%04X]", YLIBCErrorGetCode());
            ret = -1;
        }
    }
    STEP_LOG("%s, ret: %d", "UpdateZelkUserAppPrivilegeInit", ret);
    if (ret == 0) updt::steps::SetOnceDone(updt::steps::kPrivilegeMark);
    return ret;
}
