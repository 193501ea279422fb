/*
 * Finds the table row of a layer type; an unknown type is logged and gives null.
 */
#include "core/internal/log.h"
#include "storage/internal/vspace_table.h"

extern "C" const VSPACE_IMPL *VSpaceImplFind(int type)
{
    for (const VSPACE_IMPL &row : ylib::vspace::Rows()) {
        if (row.type == type)
            return &row;
    }
    YLOG_ERR("Not found implementation of %d", type);
    return nullptr;
}
