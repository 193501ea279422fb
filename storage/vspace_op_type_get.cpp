/*
 * Maps a layer name back to its type, the reverse of VSpaceOpNameGet; null and unknown names both
 * give -1.
 */
#include <cstring>

#include "storage/internal/vspace_layer.h"

extern "C" int VSpaceOpTypeGet(const char *szName)
{
    if (szName == nullptr) {
        return -1;
    }
    for (const ylib::vspace::LayerRow &row : ylib::vspace::kLayerRows) {
        if (std::strcmp(row.name, szName) == 0) {
            return row.type;
        }
    }
    return -1;
}
