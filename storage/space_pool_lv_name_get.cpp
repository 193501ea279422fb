/*
 * Finds the logical volume name that belongs to a space reference. A volume's reference and "lv"
 * are answered from the text alone; anything else is taken for a LUN and searched for in the
 * group's pool metadata. When the metadata has no name for it, SpacePoolLVNewNameGet picks a free
 * one, which is not recorded here.
 */
#include "zelk_space.h"

#include <cstring>
#include <string>

#include "core/internal/log.h"
#include "storage/internal/disk_io.h"
#include "storage/internal/pool_lv_name.h"
#include "zelk_pool_meta.h"

extern "C" int ZELKSpacePoolLVNameGet(const SPACE_POOL_LV_NAME_GET *pRequest, char *szOut,
                                      int cbOut)
{
    if (pRequest == nullptr || pRequest->szReference == nullptr || szOut == nullptr ||
        cbOut <= 0) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const auto cbBuf = static_cast<std::size_t>(cbOut);
    std::string name;
    if (const auto volume = ylib::poollv::VolumeLVNameOf(pRequest->szReference)) {
        name = *volume;
    } else if (std::strcmp(pRequest->szReference, "lv") == 0) {
        name = "lv";
    } else {
        // A LUN: the name the pool metadata keeps it under, else a free one.
        if (pRequest->szVGPath == nullptr) {
            YLOG_ERR("bad parameters");
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return -1;
        }
        char key[1024] = {};
        // The null key makes ZELKSpacePoolMetaGet search by value, so the LUN's volume name, which
        // is the key, lands in the buffer.
        const POOL_META_PAIR pair{nullptr, pRequest->szReference};
        if (ZELKSpacePoolMetaGet(pRequest->szVGPath, &pair, key, sizeof key) != 0)
            return -1;
        // An empty key after a successful lookup is taken as "no record yet", not as an error.
        if (key[0] != '\0') {
            name = key;
        } else if (SpacePoolLVNewNameGet(pRequest->szVGPath, szOut, cbOut) != 0) {
            YLOG_ERR("failed to get new lv name for %s", pRequest->szReference);
            return -1;
        } else {
            // szOut already holds the new name; going on to the copy below would overwrite it with
            // the still empty local name.
            return 0;
        }
    }
    if (!ylib::disk::FormatInto(szOut, cbBuf, "%s", name.c_str())) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    return 0;
}
