/*
 * Moves the addresses blocked by the FTP service into the auto-block list. MoveBlockedHosts reads
 * the old list, writes an auto-block rule when the old key says yes, removes that key and adds
 * each address; the old entries are deleted last, once every add has succeeded. The exported
 * function logs the result and returns it.
 */
#include <memory>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "ylib_list.h"
#include "zelk_autoblock.h"
#include "zelk_ftputil.h"

namespace {

struct BlockedListFree {
    void operator()(YLIBSZLIST *p) const { YLIBCSzListFree(p); }
};

int MoveBlockedHosts()
{
    PYLIBSZLIST raw = YLIBCSzListAlloc(1024);
    if (raw == nullptr) {
        STEP_LOG("%s", "Out of memory!!");
        return -1;
    }
    raw->sortMode = YLIB_SZLIST_SORT_CMP;
    const int n = ConnSecurityDenyIPEnum(&raw);
    // Ownership is taken only after the call, which gets the pointer's address and so can replace
    // the list; a guard set up earlier could hold a stale pointer.
    std::unique_ptr<YLIBSZLIST, BlockedListFree> addrs(raw);
    if (n < 0) {
        STEP_LOG("%s", "Failed to get FTP blocked ip list.");
        return -1;
    }
    if (addrs->nItem == 0)
        return 0;
    if (YLIBCFileCheckKeyValue(YLIB_INFO_CONF, "ftpipautodeny", "yes", 0) == 1) {
        const ZELKAUTOBLOCKCONF rule{5, 10, 0};
        if (ZELKAutoBlockConfSet(&rule) != 0)
            STEP_LOG("%s", "Failed to set autoblock config.");
    }
    YLIBCFileRemoveKey(YLIB_INFO_CONF, "ftpipautodeny");
    bool all = true;
    // A failed add does not end the loop, so the remaining addresses are still carried over.
    for (int i = 0; i < addrs->nItem; ++i) {
        const char *ip = YLIBCSzListGet(addrs.get(), i);
        if (ZELKAutoBlockIPAdd(ip) != 0) {
            STEP_LOG("ZELKAutoBlockIPAdd() failed!! szIP=[%s], zelkerr=[0x%04X]", ip,
                     YLIBCErrorGetCode());
            all = false;
        }
    }
    // An address that did not reach the auto-block list stays blocked where
    // it was, and the step reports the failure.
    if (!all)
        return -1;
    if (ConnSecurityDenyIPDelete(addrs.get()) < 0) {
        STEP_LOG("Failed to delete FTP blocked hosts. zelkerr=[0x%04X]", YLIBCErrorGetCode());
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int AutoBlockConvertFTPBlockIP(void)
{
    const int result = MoveBlockedHosts();
    STEP_LOG_ERR_COLON("AutoBlockConvertFTPBlockIP", result);
    return result;
}
