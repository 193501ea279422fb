/*
 * Resizes the layers in the mask from the lowest up, so that whatever lies under a layer has had
 * its turn first. The path of the highest one resized goes to szOut if given.
 */
#include <string>

#include "core/internal/log.h"
#include "storage/internal/vspace_layer.h"
#include "storage/internal/vspace_table.h"

extern "C" int VSpaceOpResize(SPACE_INFO *pSpace, int mask, const YLIBSZHASH *pHash, char *szOut,
                              int cbOut)
{
    if (pSpace == nullptr || pHash == nullptr) {
        YLOG_ERR("Bad Parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Stays empty when the mask picks no row, and that empty path is then the result.
    std::string last;
    for (const VSPACE_IMPL &row : ylib::vspace::Rows()) {
        if ((row.type & mask) == 0)
            continue;
        char under[VSPACE_PATH_SIZE] = {};
        // The path of the nearest lower layer in the hash, or of the space when there is none.
        if (VSpaceOpUnderPathGet(row.type, pHash, under, sizeof under) != 0)
            return -1;
        VSPACE_RESIZE_ARG arg{pSpace, under};
        // The first failure ends the call; lower layers already resized are not set back.
        if (row.resize == nullptr || row.resize(&arg) < 0) {
            YLOG_ERR("Failed to resize [%s] on [%s] of space [%s]", row.szName, under,
                     pSpace->szReference);
            return -1;
        }
        const char *value = ylib::vspace::RowValue(pHash, row);
        if (value == nullptr) {
            YLOG_ERR("vspace [%s] is not alive in space [%s]", row.szName, pSpace->szPath);
            return -1;
        }
        last = value;
    }
    if (szOut != nullptr && cbOut > 0 && !ylib::vspace::CopyOut(last, szOut, cbOut))
        return -1;
    return 0;
}
