/*
 * Turns a list of addresses into a hash keyed by address and has NetBackupIModifyConf drop their
 * lines from the hosts deny file. The result is the number of lines dropped, or -1.
 */
#include <memory>
#include <syslog.h>

#include "core/internal/log.h"
#include "zelk_ftputil.h"

namespace {

struct DenyHashFree {
    void operator()(PYLIBSZHASH p) const { YLIBCSzHashFree(p); }
};

} // namespace

int ConnSecurityDenyIPDelete(PYLIBSZLIST pslAddrs)
{
    if (pslAddrs == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::unique_ptr<YLIBSZHASH, DenyHashFree> hash(
        YLIBCSzHashAlloc(16 * (pslAddrs->nItem > 0 ? pslAddrs->nItem : 1)));
    if (!hash) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    // Setting a value takes the hash by address and may change the pointer, so the owner steps
    // aside until the loop is over.
    PYLIBSZHASH h = hash.release();
    bool ok = true;
    for (int i = 0; ok && i < pslAddrs->nItem; ++i)
        ok = YLIBCSzHashSetValue(&h, YLIBCSzListGet(pslAddrs, i), "") >= 0;
    hash.reset(h);
    if (!ok) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    const int dropped = NetBackupIModifyConf(&h);
    if (dropped < 0)
        syslog(LOG_ERR, "%s:%d NetBackupIModifyConf(&pshHashDel) failed", __FILE_NAME__, __LINE__);
    return dropped;
}
