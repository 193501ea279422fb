/*
 * Replaces the ZELK.FileDeck entry in users' application privilege lists with ZELK_APP_FILEDECK.
 * Names come from the privilege file and lists from the user database; only lists that held the
 * old entry are changed, and they are stored together at the end. A name whose list cannot be read
 * or edited is skipped, and a failed store is only logged, so -1 comes only from the first
 * allocation or from opening the privilege file.
 */
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "core/internal/owned_containers.h"
#include "updater/steps/internal/step_files.h"
#include "updater/steps/internal/step_log.h"
#include "updater/steps/internal/user_db_reads.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_list.h"
#include "zelk_user.h"

namespace {

constexpr const char *kPrivilegeFile = "/etc/zelkappprivilege.conf";
constexpr const char *kOldBrowser = "ZELK.FileDeck";

// The name is the text before the first colon or line end, so "bob:x" gives bob. Comment lines,
// empty names, and admin and guest in either letter case are left out.
std::vector<std::string> PrivilegeNames(FILE *in)
{
    std::vector<std::string> names;
    char *buf = nullptr;
    size_t cb = 0;
    ssize_t n;
    // getline reuses and grows the same buffer, so it is freed once, after the loop.
    while ((n = getline(&buf, &cb, in)) >= 0) {
        std::string line(buf, static_cast<size_t>(n));
        if (!line.empty() && line[0] == '#') continue;
        const std::string name = line.substr(0, line.find_first_of(":\r\n"));
        if (name.empty() || strcasecmp(name.c_str(), "admin") == 0 ||
            strcasecmp(name.c_str(), "guest") == 0)
            continue;
        names.push_back(name);
    }
    free(buf);
    return names;
}

}  // namespace

extern "C" int RemoveFileDeckPriv(void)
{
    ylib::SzListPtr scratch(YLIBCSzListAlloc(512));
    if (!scratch) {
        STEP_LOG("Out of memory.");
        return -1;
    }
    std::vector<std::string> names;
    {
        updt::steps::FilePtr in(fopen(kPrivilegeFile, "re"));
        if (!in) return -1;
        names = PrivilegeNames(in.get());
    }
    // Every changed list is stored in one change of the privilege table.
    std::vector<std::string> changedNames;
    std::vector<ylib::SzListPtr> changedLists;
    // Every list is read in one use of the user database; a name whose
    // list that read did not give is asked for on its own.
    std::vector<ylib::SzListPtr> lists = updt::steps::ReadPrivilegeLists(names);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string &name = names[i];
        // lists runs parallel to names, with a null slot where the joint read gave nothing.
        ylib::SzListPtr list = std::move(lists[i]);
        if (!list) list.reset(ZELKUserPrivilegeGet(name.c_str()));
        if (!list) continue;
        const int at = YLIBCSzListFind(list.get(), kOldBrowser);
        if (at < 0) continue;
        if (YLIBCSzListRemove(list.get(), at) == nullptr) {
            STEP_LOG("YLIBCSzListRemove failed!! err=[%d]", YLIBCErrorGetCode());
            continue;
        }
        if (YLIBCSzListFind(list.get(), ZELK_APP_FILEDECK) < 0) {
            // The push takes the address of the list pointer and may change it, so ownership
            // leaves the smart pointer for the call and returns with whatever pointer comes back,
            // on failure too.
            PYLIBSZLIST raw = list.release();
            const int pushed = YLIBCSzListPush(&raw, ZELK_APP_FILEDECK);
            list.reset(raw);
            if (pushed < 0) {
                STEP_LOG("YLIBCSzListPush failed!! err=[%d]", YLIBCErrorGetCode());
                continue;
            }
        }
        changedNames.push_back(name);
        changedLists.push_back(std::move(list));
    }
    if (!changedNames.empty()) {
        // These arrays only borrow: changedNames and changedLists own the data and must stay
        // unchanged until the store returns.
        std::vector<const char *> rgName;
        std::vector<PYLIBSZLIST> rgList;
        for (size_t i = 0; i < changedNames.size(); ++i) {
            rgName.push_back(changedNames[i].c_str());
            rgList.push_back(changedLists[i].get());
        }
        if (ZELKUserPrivilegeSet(rgName.data(), rgList.data(), static_cast<int>(rgName.size())) !=
            0)
            STEP_LOG("YLIBUserPrivilegeSetOne failed!! err=[%d]", YLIBCErrorGetCode());
    }
    STEP_LOG("%s, ret: %d", "RemoveFileDeckPriv", 0);
    return 0;
}
