/*
 * Tells whether a share may be written on the volume of a path. Errors also give 0, never -1, so
 * the reason is found only in the error state.
 */
#include "core/internal/log.h"
#include "zelk_mount_vol.h"
#include "zelk_share.h"

extern "C" int ShareVolumeWritableCheck(const char *szPath)
{
    if (szPath == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    ZELKVOLINFOLIST vol{};
    if (ZELKMountVolInfoGet(szPath, &vol) != 0) {
        YLOG_ERR("ZELKMountVolInfoGet() failed[0x%04X %s:%d]", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return 0;
    }
    // Tested before writability, so the exception for kinds 4 and 8 never lets an unmounted volume
    // through.
    if (!vol.isMounted) {
        YLIB_SET_ERR(ZELK_ERR_SHARE_VOL_INFO);
        return 0;
    }
    // USB and eSATA volumes (kinds 4 and 8) take a share whatever they say.
    if (!vol.isWritable && vol.type != 4 && vol.type != 8) {
        YLIB_SET_ERR(YLIB_ERR_READ_ONLY_FS);
        return 0;
    }
    return 1;
}
