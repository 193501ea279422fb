/*
 * Tells whether all layers in the mask have a resize operation; an empty mask gives 1.
 */
#include "storage/internal/vspace_table.h"

extern "C" int VSpaceOpCanResize(int mask)
{
    for (const VSPACE_IMPL &row : ylib::vspace::Rows()) {
        if ((row.type & mask) != 0 && row.resize == nullptr)
            return 0;
    }
    return 1;
}
