#include <optional>
#include <string>
#include <vector>

#include "core/internal/owned_containers.h"
#include "updater/steps/internal/account_cleanup.h"
#include "updater/steps/internal/step_log.h"
#include "updater/steps/internal/user_db_reads.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_list.h"
#include "ylib_mresult.h"
#include "ylib_unicode.h"
#include "zelk_user.h"

namespace {

constexpr uint32_t kOldFixedUid = 1022;

struct MResultFree {
    void operator()(PYLIBMRESULT p) const { YLIBCMResultFree(p); }
};
struct UserFree {
    void operator()(PZELKUSER p) const { ZELKUserFree(p); }
};

// The account's ids cannot be read: its password line goes only when it
// still shows the old fixed uid, and its Samba and privilege lines only
// when no password line of that name is left.
void CleanUpUnreadable(const char *szName)
{
    const std::string fixed = std::string(szName) + ":x:" + std::to_string(kOldFixedUid) + ":";
    updt::steps::RemoveLineHolding("/etc/passwd", fixed.c_str(), szName);
    char line[1024];
    const std::string anyLine = std::string(szName) + ":x:";
    if (YLIBCFileGetLine("/etc/passwd", anyLine.c_str(), line, sizeof line, YLIB_FILE_MATCH_HEAD) >
        0)
        return;
    updt::steps::RemoveLineHolding("/usr/zelk/etc/private/smbpasswd",
                                   (std::string(szName) + ":").c_str(), szName);
    char upper[492];
    if (YLIBCUnicodeUTF8StrUpper(szName, upper, sizeof upper) < 0) {
        STEP_LOG("YLIBCUnicodeUTF8StrUpper failed, str=%s", szName);
        return;
    }
    updt::steps::RemoveLineHolding("/etc/zelkappprivilege.conf",
                                   (std::string(upper) + ":").c_str(), szName,
                                   YLIB_FILE_MATCH_NOCASE);
}

}  // namespace

extern "C" int UPDTRenewUserUid(void)
{
    std::unique_ptr<YLIBMRESULT, MResultFree> result(YLIBCMResultAlloc());
    if (!result) return -1;
    ylib::SzListPtr list(YLIBCSzListAlloc(512));
    if (!list) {
        STEP_LOG("Out of memory.");
        return -1;
    }
    PYLIBSZLIST raw = list.release();
    const int n = ZELKUserEnum(&raw, 1);
    list.reset(raw);
    if (n < 0) {
        STEP_LOG("fail to enumerate all users! zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    std::vector<std::string> names;
    for (int i = 0; i < list->nItem; ++i) {
        const char *szName = YLIBCSzListGet(list.get(), i);
        names.emplace_back(szName != nullptr ? szName : "");
    }
    // The ids of all users are read in one use of the database; a change
    // this walk makes to the accounts (a clean-up, a new uid) may change
    // what the database holds, so the users after it are read again.
    std::vector<std::optional<updt::steps::UserIds>> known;
    bool fresh = false;
    for (int i = 0; i < list->nItem; ++i) {
        const char *szName = YLIBCSzListGet(list.get(), i);
        if (szName == nullptr) continue;
        if (!fresh) {
            known = updt::steps::ReadUserIds(names, static_cast<size_t>(i));
            fresh = true;
        }
        uint32_t uid = 0, gid = 0;
        if (const auto &ids = known[static_cast<size_t>(i)]) {
            uid = ids->uid;
            gid = ids->gid;
        } else if (ZELKUserGetUGID(szName, &uid, &gid) != 0) {
            STEP_LOG("get uid/gid failed for %s.", szName);
            CleanUpUnreadable(szName);
            updt::steps::AccountFilesChanged(updt::steps::AccountDbs::Users);
            fresh = false;
            continue;
        }
        if (uid != kOldFixedUid) continue;
        PZELKUSER rawUser = nullptr;
        if (ZELKUserGet(szName, &rawUser) != 0) {
            ZELKUserFree(rawUser);
            continue;
        }
        std::unique_ptr<ZELKUSER, UserFree> user(rawUser);
        // All ones: the accounts module hands out a free uid.
        user->uid = 0xFFFFFFFFu;
        const char *setNames[1] = {szName};
        PZELKUSER users[1] = {user.get()};
        PYLIBMRESULT res = result.release();
        const int rc = ZELKUserSetMulti(setNames, users, 1, &res);
        result.reset(res);
        fresh = false;
        if (rc != 0) STEP_LOG("Renew ( create) user[%s] uid failed.", szName);
    }
    return 0;
}
