/*
 * Walks all enumerated groups and gives those that still have the old fixed gid 102 a new one. A
 * group whose gid cannot be read has its matching line removed from /etc/group instead. Failures
 * on a single group are passed over and the result stays 0; only a failed allocation or
 * enumeration gives -1.
 */
#include <string>

#include "core/internal/owned_containers.h"
#include "updater/steps/internal/account_cleanup.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_list.h"
#include "zelk_group.h"

namespace {

constexpr uint32_t kOldFixedGid = 102;

struct GroupFree {
    void operator()(PZELKGROUP p) const { ZELKGroupFree(p); }
};

}  // namespace

extern "C" int UPDTRenewGroupGid(void)
{
    ylib::SzListPtr list(YLIBCSzListAlloc(512));
    if (!list) {
        STEP_LOG("Out of memory.");
        return -1;
    }
    // The enumeration gets the address of the list pointer and can replace it, so the owner lets
    // go first and then takes back whatever pointer comes out.
    PYLIBSZLIST raw = list.release();
    const int n = ZELKGroupEnum(&raw, 1);
    list.reset(raw);
    if (n < 0) {
        STEP_LOG("fail to enumerate all group! zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    for (int i = 0; i < list->nItem; ++i) {
        const char *szName = YLIBCSzListGet(list.get(), i);
        if (szName == nullptr) continue;
        uint32_t gid = 0;
        if (ZELKGroupGetGID(szName, &gid) != 0) {
            STEP_LOG("get uid/gid failed for %s.", szName);
            // The text sought holds both the name and the old gid, such as "staff:x:102:" for a
            // group staff, so that a line showing another gid does not match.
            const std::string fixed =
                std::string(szName) + ":x:" + std::to_string(kOldFixedGid) + ":";
            if (updt::steps::RemoveLineHolding("/etc/group", fixed.c_str(), szName))
                updt::steps::AccountFilesChanged(updt::steps::AccountDbs::Groups);
            continue;
        }
        if (gid != kOldFixedGid) continue;
        PZELKGROUP rawGroup = nullptr;
        if (ZELKGroupGet(szName, &rawGroup) != 0) {
            ZELKGroupFree(rawGroup);
            continue;
        }
        std::unique_ptr<ZELKGROUP, GroupFree> group(rawGroup);
        // All ones replaces the old gid, as UPDTRenewUserUid does for a uid, so that the accounts
        // module picks a free one.
        group->gid = 0xFFFFFFFFu;
        if (ZELKGroupSet(szName, group.get()) != 0)
            STEP_LOG("Renew ( create) group[%s] gid failed.", szName);
    }
    return 0;
}
