/*
 * Maps a type to its layer name; the match is exact, so a mask of several types finds none.
 */
#include "storage/internal/vspace_layer.h"

extern "C" const char *VSpaceOpNameGet(int type)
{
    for (const ylib::vspace::LayerRow &row : ylib::vspace::kLayerRows) {
        if (row.type == type) {
            return row.name;
        }
    }
    return nullptr;
}
