#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "shares/internal/share_set_batch.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_share.h"

namespace {
constexpr const char *kOldSwitch = "cifs_recycle_bin_enabled";
}

extern "C" int ZELKShareRecycleBinConfUpgrade(void)
{
    if (YLIBCFileCheckKeyValue(YLIB_INFO_CONF, kOldSwitch, "yes", 0) == 1) {
        if (ZELKShareRecycleStatusSet("home", 1) != 0) {
            YLOG_ERR("Failed to enable recycle bin of [%s]. [0x%04X %s:%d]", "home",
                     YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
            return -1;
        }
        ylib::SzListPtr list(YLIBCSzListAlloc(1024));
        if (!list) return -1;
        PYLIBSZLIST raw = list.release();
        const int n = ZELKShareEnum(&raw, ZELK_SHARE_KIND_ALL);
        list.reset(raw);
        if (n < 0) {
            YLOG_ERR("ZELKShareEnum failed. [0x%04X %s:%d]", YLIBCErrorGetCode(),
                     YLIBCErrorGetFile(), YLIBCErrorGetLine());
            return -1;
        }
        // Run before the file services start: the configuration is
        // written once, after the last share, instead of once per share.
        zelk::share::set::ShareSetBatch batch;
        for (int i = 0; i < list->nItem; ++i) {
            const char *szName = YLIBCSzListGet(list.get(), i);
            if (ZELKShareRecycleStatusSet(szName, 1) != 0) {
                YLOG_ERR("Failed to enable recycle bin of [%s]. [0x%04X %s:%d]", szName,
                         YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
                return -1;  // the batch writes what was stored before
            }
        }
        if (batch.Finish() != 0) return -1;
    }
    // Removing a key that is not there is no failure: nothing is left to
    // upgrade either way.
    if (YLIBCFileRemoveKey(YLIB_INFO_CONF, kOldSwitch) < 0) return -1;
    return 0;
}
