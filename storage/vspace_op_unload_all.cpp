/*
 * Unloads every layer a hash lists, from the highest down, through VSpaceOpUnload. On success
 * szOut gets the path the last unload returned and *pMask the types unloaded; with no layers these
 * are the space path and 0.
 */
#include <string>

#include "core/internal/log.h"
#include "storage/internal/vspace_layer.h"
#include "storage/internal/vspace_table.h"

extern "C" int VSpaceOpUnloadAll(SPACE_INFO *pSpace, PYLIBSZHASH *ppHash, char *szOut, int cbOut,
                                 int *pMask)
{
    if (pSpace == nullptr || ppHash == nullptr || *ppHash == nullptr || szOut == nullptr ||
        cbOut <= 0 || pMask == nullptr) {
        YLOG_ERR("Bad Parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::string under = pSpace->szPath;
    int mask = 0;
    const auto rows = ylib::vspace::Rows();
    for (size_t i = rows.size(); i-- > 0;) {
        const char *value = ylib::vspace::RowValue(*ppHash, rows[i]);
        if (value == nullptr)
            continue;
        // Copied because VSpaceOpUnload is handed the hash itself and may change it, while the
        // path is still needed for the failure message.
        const std::string layer = value;
        char below[VSPACE_PATH_SIZE] = {};
        if (VSpaceOpUnload(rows[i].type, layer.c_str(), pSpace, ppHash, below, sizeof below) != 0) {
            // On failure szOut names the layer that would not unload, and *pMask is left
            // unwritten.
            ylib::vspace::CopyOut(layer, szOut, cbOut);
            YLOG_ERR("Failed to unload [%s] of [%s]", layer.c_str(), pSpace->szPath);
            return -1;
        }
        mask |= rows[i].type;
        under = below;
    }
    *pMask = mask;
    return ylib::vspace::CopyOut(under, szOut, cbOut) ? 0 : -1;
}
