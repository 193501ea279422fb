/*
 * ORs together the types of the table rows that have a value in the hash CommonInputGet fills for
 * the space. *pBits is written only on success.
 */
#include "core/internal/log.h"
#include "storage/internal/vspace_table.h"

extern "C" int ZELKVirtualSpaceLayerNumGet(SPACE_INFO *pSpace, int *pBits)
{
    if (pSpace == nullptr || pBits == nullptr) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::vspace::OwnedHash hash;
    if (!ylib::vspace::CommonInputGet(*pSpace, nullptr, &hash))
        return -1;
    int bits = 0;
    for (const VSPACE_IMPL &row : ylib::vspace::Rows()) {
        if (ylib::vspace::RowValue(hash.get(), row) != nullptr)
            bits |= row.type;
    }
    *pBits = bits;
    return 0;
}
